// CIEDE2000 colour difference (CIE publication 142, 2001) with
// kL = kC = kH = 1, following the implementation notes of Sharma, Wu and
// Dalal (2005), whose published test pairs it reproduces: hues of
// achromatic colours are 0, and their hue mean is the plain sum.
#include <cmath>

#include "color/delta_e.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double Degrees(double d) { return d * kPi / 180.0; }
constexpr double k25Pow7 = 6103515625.0;
// Below this chroma, atan2 would turn rounding residue in a* and b* into an arbitrary hue.
constexpr double kAchromatic = 1e-9;

double Pow7(double x) {
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}
}  // namespace

double DeltaECIEDE2000(const ColorInfo& first, const ColorInfo& second) {
    const double Cbar = (first.C + second.C) / 2.0;
    const double Cbar7 = Pow7(Cbar);
    // Stretches a* by up to half for near-greys and hardly at all for vivid colours; a mean chroma
    // of 25 gives G of about 0.146.
    const double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + k25Pow7)));
    const double a1 = first.aStar * (1.0 + G), a2 = second.aStar * (1.0 + G);
    const double C1 = std::sqrt(a1 * a1 + first.bStar * first.bStar);
    const double C2 = std::sqrt(a2 * a2 + second.bStar * second.bStar);

    // The stored h can't serve here: it comes from the unstretched a* and runs from -pi to pi,
    // while the steps below expect 0 to 2 pi.
    auto Hue = [](double b, double a, double C) {
        if (C < kAchromatic) return 0.0;
        const double h = std::atan2(b, a);
        return h < 0.0 ? h + 2.0 * kPi : h;
    };
    const double h1 = Hue(first.bStar, a1, C1), h2 = Hue(second.bStar, a2, C2);

    const double dL = second.L - first.L;
    const double dC = C2 - C1;
    double dh = h2 - h1;
    // Takes the short way round the circle: hues of 350 and 30 degrees differ by -320, which
    // becomes 40.
    if (dh < -kPi)
        dh += 2.0 * kPi;
    else if (dh > kPi)
        dh -= 2.0 * kPi;
    const double dH = 2.0 * std::sqrt(C1 * C2) * std::sin(dh / 2.0);

    const double Lbar = (first.L + second.L) / 2.0;
    const double Cbarp = (C1 + C2) / 2.0;
    double Hbar = h1 + h2;
    // With an achromatic colour its hue is 0, so the undivided sum is already the other colour's
    // hue. Otherwise 350 and 30 degrees sum to 380, drop to 20 and average 10, not 190.
    if (C1 >= kAchromatic && C2 >= kAchromatic) {
        if (std::fabs(h1 - h2) > kPi) Hbar += Hbar < 2.0 * kPi ? 2.0 * kPi : -2.0 * kPi;
        Hbar /= 2.0;
    }

    const double T = 1.0 - 0.17 * std::cos(Hbar - Degrees(30.0)) + 0.24 * std::cos(2.0 * Hbar) +
                     0.32 * std::cos(3.0 * Hbar + Degrees(6.0)) - 0.20 * std::cos(4.0 * Hbar - Degrees(63.0));
    const double L50 = (Lbar - 50.0) * (Lbar - 50.0);
    const double SL = 1.0 + 0.015 * L50 / std::sqrt(20.0 + L50);
    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    const double ratio = (Hbar - Degrees(275.0)) / Degrees(25.0);
    const double dTheta = Degrees(30.0) * std::exp(-ratio * ratio);
    const double Cbarp7 = Pow7(Cbarp);
    const double RC = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + k25Pow7));
    // Strongest near hue 275 degrees and at high chroma. Swapping the colours flips the signs of
    // both dC and dH, so their product, and the result, stay the same.
    const double RT = -std::sin(2.0 * dTheta) * RC;

    const double lightness = dL / SL, chroma = dC / SC, hue = dH / SH;
    return lightness * lightness + chroma * chroma + hue * hue + RT * chroma * hue + AlphaDelta2(first, second);
}
