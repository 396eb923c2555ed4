// The colour-difference methods of --deltae and the words that name them.
// The numbers are the stored values and the order of the table.
// Layer: core/, the bottom; includes nothing of the program above it.
#pragma once

#include "core/choice_table.h"

enum class DeltaEMethod : int {
    RGB = 0,
    CIE76 = 1,
    CIE94 = 2,
    CMC = 3,
    BFD = 4,
    CIEDE2000 = 5,
    Formula = 6,  // the user's formula text (ColorDiffSettings::DeltaEFormula)
};

// In value order; spellings are exact (case matters). Formula has none: it
// is what any other text selects.
extern const NamedChoice<DeltaEMethod> DeltaEMethodTable[7];
