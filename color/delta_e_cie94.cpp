// CIE94 colour difference (CIE publication 116, 1995), graphic-arts weights
// K1 = 0.045 and K2 = 0.015 applied to the geometric mean chroma, which
// makes the result the same in both argument orders.
#include <algorithm>
#include <cmath>

#include "color/delta_e.h"

double DeltaECIE94(const ColorInfo& first, const ColorInfo& second) {
    const double dL = first.L - second.L;
    const double dC = second.C - first.C;
    const double Cg = std::sqrt(first.C * second.C);
    const double SC = 1.0 + 0.048 * Cg;
    const double SH = 1.0 + 0.014 * Cg;
    const double da = first.aStar - second.aStar, db = first.bStar - second.bStar;
    // Rounding can make the hue term slightly negative for equal hues.
    const double dH2 = std::max(0.0, da * da + db * db - dC * dC);
    return dL * dL + AlphaDelta2(first, second) + dC * dC / (SC * SC) + dH2 / (SH * SH);
}
