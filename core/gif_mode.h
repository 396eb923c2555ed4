// When --gif writes GIF instead of PNG. The numbers are the stored values.
#pragma once

enum class GifMode : int {
    Auto = -1,  // GIF for the animated methods, PNG for the still ones
    Never = 0,
    Always = 1,
};
