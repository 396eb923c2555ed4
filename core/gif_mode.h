// When --gif writes GIF instead of PNG, and the words that name each mode.
// The numbers are the stored values.
// Layer: core/, the bottom; includes nothing of the program above it.
#pragma once

#include "core/choice_table.h"

enum class GifMode : int {
    Auto = -1,  // GIF for the animated methods, PNG for the still ones
    Never = 0,
    Always = 1,
};

// In the order the refusal message lists the names; spellings are exact.
extern const NamedChoice<GifMode> GifModeTable[3];
