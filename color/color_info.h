// The description of one colour for comparison: the word, its luma, the
// gamma-corrected channels and, for the CIE methods, XYZ and L*a*b*.
#pragma once

#include <cstdint>

#include "core/delta_e_method.h"
#include "core/settings.h"

class DeltaEFormula;  // color/delta_e_formula.h

// What a colour comparison needs to know once per call site: the method,
// the gamma and, for the user's formula, the run's compiled formula. Hot
// loops copy it into a local and pass it to every call.
struct ColorComparer {
    DeltaEMethod method = DeltaEMethod::RGB;
    double gamma = 1.0;
    const DeltaEFormula* formula = nullptr;  // read only by DeltaEMethod::Formula
};

inline ColorComparer MakeColorComparer(const ColorDiffSettings& settings, const DeltaEFormula* formula) {
    return {settings.DeltaEMethod, settings.Gamma, formula};
}

struct ColorInfo {
    uint32_t word = 0;
    int luma = 0;             // 299 R + 587 G + 114 B on the bytes, 0..255000
    float r = 0, g = 0, b = 0;  // g(byte / 255): channels after gamma
    float a = 0;              // alpha byte / 127
    // Filled only when the method is not RGB (C and h: neither RGB nor CIE76).
    // Under OkLab, L, aStar and bStar hold OkLab's L, a and b times 100 (white
    // is L 100, as in L*a*b*), so that a unit is about one CIE76 unit and the
    // alpha term of a comparison weighs as much as it does there; X, Y, Z, C
    // and h are then left unset.
    double X = 0, Y = 0, Z = 0;  // before white-point normalisation
    double L = 0, aStar = 0, bStar = 0;
    double C = 0, h = 0;      // chroma and hue angle (radians, -pi..pi) of a*, b*
};

ColorInfo MakeColorInfo(uint32_t word, const ColorComparer& comparer);
