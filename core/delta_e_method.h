// The colour-difference methods of --deltae. The numbers are the stored
// values and the order of the name table.
#pragma once

enum class DeltaEMethod : int {
    RGB = 0,
    CIE76 = 1,
    CIE94 = 2,
    CMC = 3,
    BFD = 4,
    CIEDE2000 = 5,
    Formula = 6,  // the user's formula text (ColorDiffSettings::DeltaEFormula)
};
