// BFD l:c colour difference (Luo and Rigg, 1987). Lightness is measured on
// the logarithm of the un-normalised luminance Y; the hue mean is the plain
// average of the two hue angles, and the rotation term changes sign with
// the order of the arguments.
#include <algorithm>
#include <cmath>

#include "color/delta_e.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double Degrees(double d) { return d * kPi / 180.0; }
}  // namespace

double DeltaEBFD(const ColorInfo& first, const ColorInfo& second) {
    const double dL = 36.4 * std::log((second.Y + 1.5) / (first.Y + 1.5));
    const double Cm = (first.C + second.C) / 2.0;
    const double hm = (first.h + second.h) / 2.0;
    const double dC = second.C - first.C;
    const double DC = 0.035 * Cm / (1.0 + 0.00365 * Cm) + 0.521;
    const double Cm2 = Cm * Cm, Cm4 = Cm2 * Cm2, Cm6 = Cm4 * Cm2;
    const double G = std::sqrt(Cm4 / (Cm4 + 14000.0));
    // The usual hue function T minus 1, so DH = DC (G T' + 1).
    const double Tm1 = 0.055 * std::cos(hm - Degrees(254.0)) + 0.07 * std::cos(3.0 * hm - Degrees(32.0)) - 0.373 +
                       0.049 * std::cos(4.0 * hm + Degrees(114.0)) - 0.04 * std::cos(2.0 * hm - Degrees(136.0)) -
                       0.015 * std::cos(5.0 * hm - Degrees(103.0));
    const double DH = DC * (G * Tm1 + 1.0);
    const double da = second.aStar - first.aStar, db = second.bStar - first.bStar;
    const double dH = std::sqrt(std::max(0.0, da * da + db * db - dC * dC));
    const double RC = std::sqrt(Cm6 / (Cm6 + 7e7));
    const double RH = -0.26 * std::cos(hm - Degrees(308.0)) - 0.379 * std::cos(2.0 * hm - Degrees(160.0)) -
                      0.636 * std::cos(3.0 * hm + Degrees(254.0)) + 0.226 * std::cos(4.0 * hm + Degrees(140.0)) -
                      0.194 * std::cos(5.0 * hm + Degrees(280.0));
    const double chroma = dC / DC, hue = dH / DH;
    return dL * dL + chroma * chroma + hue * hue + AlphaDelta2(first, second) + RC * RH * dC * dH / (DC * DH);
}
