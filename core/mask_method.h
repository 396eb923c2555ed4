// How --maskmethod hides the masked pixels, and the words that name each way.
// The numbers are the stored values.
// Layer: core/, the bottom; includes nothing of the program above it.
#pragma once

#include "core/choice_table.h"

enum class MaskMethod : int {
    Hole = 0,     // transparent: the canvas keeps what other frames show there
    Delogo = 1,   // blurred from the pixels around the rectangle
    Pattern = 2,  // the surrounding pattern continued into the rectangle
    Blank = 3,    // painted black
};

// In value order; the spellings are matched ignoring case.
extern const NamedChoice<MaskMethod> MaskMethodTable[4];
