// How --maskmethod hides the masked pixels. The numbers are the stored
// values; input/mask_method_table.h holds their names and the steps of each.
#pragma once

#include <cstddef>

enum class MaskMethod : int {
    Hole = 0,     // transparent: the canvas keeps what other frames show there
    Delogo = 1,   // blurred from the pixels around the rectangle
    Pattern = 2,  // the surrounding pattern continued into the rectangle
    Blank = 3,    // painted black
};
constexpr size_t MaskMethodCount = static_cast<size_t>(MaskMethod::Blank) + 1;
