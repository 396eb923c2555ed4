// CMC l:c colour difference (Clarke, McDonald and Rigg, 1984) with l = 0.5
// and c = 1. It is not symmetric: the tolerances are those of the first
// colour, the reference.
#include <algorithm>
#include <cmath>

#include "color/delta_e.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double Degrees(double d) { return d * kPi / 180.0; }
}  // namespace

double DeltaECMC(const ColorInfo& first, const ColorInfo& second) {
    const double dL = second.L - first.L;
    // The lightness weight below is undefined for black; such pairs are
    // told apart by lightness and alpha alone.
    if (first.L <= 0.0 || second.L <= 0.0) return AlphaDelta2(first, second) + dL * dL;

    double h1 = first.h;
    if (h1 < 0.0) h1 += 2.0 * kPi;
    const double T = (h1 >= Degrees(164.0) && h1 <= Degrees(345.0))
                         ? std::fabs(0.2 * std::cos(h1 + Degrees(168.0))) + 0.56
                         : std::fabs(0.4 * std::cos(h1 + Degrees(35.0))) + 0.36;
    const double C1 = first.C;
    const double C14 = C1 * C1 * C1 * C1;
    const double F = std::sqrt(C14 / (C14 + 1900.0));
    const double SL = first.L < 16.0 ? 0.511 : 0.040975 * first.L / (1.0 + 0.01765 * first.L);
    const double SC = 0.0638 * C1 / (1.0 + 0.0131 * C1) + 0.638;
    const double SH = SC * (F * T + 1.0 - F);
    const double dC = second.C - first.C;
    const double da = second.aStar - first.aStar, db = second.bStar - first.bStar;
    const double dH2 = std::max(0.0, da * da + db * db - dC * dC);
    const double lightness = dL / (0.5 * SL), chroma = dC / SC;
    return lightness * lightness + chroma * chroma + dH2 / (SH * SH) + AlphaDelta2(first, second);
}
