// Colour difference: ColorCompare measures two ColorInfo under the method
// they were made for. Every method returns a squared distance (no square
// root is ever taken), since callers only compare results with each other;
// every built-in method adds the squared difference of the alpha bytes, so
// colours that differ only in transparency are never equal.
#pragma once

#include <cstdint>

#include "color/color_info.h"
#include "color/delta_e_formula.h"

// One file per method; CMC and BFD treat `first` as the reference colour.
double DeltaECIE94(const ColorInfo& first, const ColorInfo& second);
double DeltaECMC(const ColorInfo& first, const ColorInfo& second);
double DeltaEBFD(const ColorInfo& first, const ColorInfo& second);
double DeltaECIEDE2000(const ColorInfo& first, const ColorInfo& second);

// The alpha bytes as stored (normally 0..127; a mask's 0xFF is compared as is).
inline double AlphaDelta2(const ColorInfo& first, const ColorInfo& second) {
    const double d = static_cast<double>(first.word >> 24) - static_cast<double>(second.word >> 24);
    return d * d;
}

// The squared difference of two words' bytes, alpha included: a whole
// number.
inline int WordDelta2(uint32_t first, uint32_t second) {
    const int dr = static_cast<int>((first >> 16) & 0xFF) - static_cast<int>((second >> 16) & 0xFF);
    const int dg = static_cast<int>((first >> 8) & 0xFF) - static_cast<int>((second >> 8) & 0xFF);
    const int db = static_cast<int>(first & 0xFF) - static_cast<int>(second & 0xFF);
    const int da = static_cast<int>(first >> 24) - static_cast<int>(second >> 24);
    return dr * dr + dg * dg + db * db + da * da;
}

// RGB works on the bytes in integer arithmetic: no colour science at all.
inline double DeltaERGB(const ColorInfo& first, const ColorInfo& second) { return WordDelta2(first.word, second.word); }

inline double DeltaECIE76(const ColorInfo& first, const ColorInfo& second) {
    const double dL = first.L - second.L, da = first.aStar - second.aStar, db = first.bStar - second.bStar;
    return dL * dL + da * da + db * db + AlphaDelta2(first, second);
}

// OkLab is Euclidean too, on the scaled OkLab values that MakeColorInfo put
// into the L*a*b* fields.
inline double DeltaEOkLab(const ColorInfo& first, const ColorInfo& second) { return DeltaECIE76(first, second); }

// Dispatched on every call; an unknown method, and the formula method
// without a compiled formula, compare as RGB.
inline double ColorCompare(const ColorInfo& first, const ColorInfo& second, const ColorComparer& comparer) {
    switch (comparer.method) {
    case DeltaEMethod::CIE76: return DeltaECIE76(first, second);
    case DeltaEMethod::OkLab: return DeltaEOkLab(first, second);
    case DeltaEMethod::CIE94: return DeltaECIE94(first, second);
    case DeltaEMethod::CMC: return DeltaECMC(first, second);
    case DeltaEMethod::BFD: return DeltaEBFD(first, second);
    case DeltaEMethod::CIEDE2000: return DeltaECIEDE2000(first, second);
    case DeltaEMethod::Formula:
        return comparer.formula ? comparer.formula->Evaluate(first, second) : DeltaERGB(first, second);
    default: return DeltaERGB(first, second);
    }
}
