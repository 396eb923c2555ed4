// The colour-difference methods of --deltae. The numbers are the stored
// values; color/delta_e_methods.h holds their names.
#pragma once

#include <cstddef>

enum class DeltaEMethod : int {
    RGB = 0,
    CIE76 = 1,
    CIE94 = 2,
    CMC = 3,
    BFD = 4,
    CIEDE2000 = 5,
    Formula = 6,  // the user's formula text (ColorDiffSettings::DeltaEFormula)
    OkLab = 7,
};
constexpr size_t DeltaEMethodCount = static_cast<size_t>(DeltaEMethod::OkLab) + 1;
