// When --gif writes GIF instead of PNG. The numbers are the stored values;
// output/gif_modes.h holds their names.
#pragma once

#include <cstddef>

enum class GifMode : int {
    Auto = -1,  // GIF for the animated methods, PNG for the still ones
    Never = 0,
    Always = 1,
};
constexpr size_t GifModeCount = 3;  // Auto .. Always
