// Colour descriptions. Gamma applies only to the r, g, b fields that
// dithering averages; the XYZ and L*a*b* values come from the plain channel
// values, so changing --gamma never changes what a CIE method measures.
#include "color/color_info.h"

#include <cmath>

#include "color/gamma.h"
#include "color/oklab.h"
#include "core/pixel_word.h"

namespace {

struct Matrix {
    double m[3][3];
    // The white point is the matrix applied to (1, 1, 1): the row sums.
    constexpr double White(int row) const { return m[row][0] + m[row][1] + m[row][2]; }
};

// sRGB primaries with the D65 white, for CIE76.
constexpr Matrix kSrgbD65 = {{{0.412453, 0.35758, 0.180423},
                              {0.212671, 0.71516, 0.072169},
                              {0.019334, 0.119193, 0.950227}}};
// The CIE 1931 RGB primaries, for every other method.
constexpr Matrix kCieRgb = {{{0.488718, 0.31068, 0.200602},
                             {0.176204, 0.812985, 0.0108109},
                             {0.0, 0.0102048, 0.989795}}};

// The L*a*b* companding function: a cube root above (6/29)^3, the linear
// segment below it so that black maps to L* 0 without an infinite slope.
double LabF(double t) {
    return t > 0.008856451679035631 ? std::cbrt(t) : 7.787037037037037 * t + 0.13793103448275862;
}

}  // namespace

ColorInfo MakeColorInfo(uint32_t word, const ColorComparer& comparer) {
    ColorInfo info;
    const unsigned R = RedOf(word), G = GreenOf(word), B = BlueOf(word);
    info.word = word;
    info.luma = static_cast<int>(299 * R + 587 * G + 114 * B);
    info.r = static_cast<float>(g(R / 255.0, comparer.gamma));
    info.g = static_cast<float>(g(G / 255.0, comparer.gamma));
    info.b = static_cast<float>(g(B / 255.0, comparer.gamma));
    info.a = static_cast<float>(AlphaOf(word) / 127.0);
    if (comparer.method == DeltaEMethod::RGB) return info;
    if (comparer.method == DeltaEMethod::OkLab) {
        const OkLab c = OkLabFromWord(word);
        info.L = 100.0 * c.L;
        info.aStar = 100.0 * c.a;
        info.bStar = 100.0 * c.b;
        return info;
    }

    const double rgb[3] = {R / 255.0, G / 255.0, B / 255.0};
    const Matrix& M = comparer.method == DeltaEMethod::CIE76 ? kSrgbD65 : kCieRgb;
    double xyz[3], white[3];
    for (int row = 0; row < 3; ++row) {
        xyz[row] = M.m[row][0] * rgb[0] + M.m[row][1] * rgb[1] + M.m[row][2] * rgb[2];
        white[row] = M.White(row);
    }
    info.X = xyz[0];
    info.Y = xyz[1];
    info.Z = xyz[2];
    const double fx = LabF(xyz[0] / white[0]), fy = LabF(xyz[1] / white[1]), fz = LabF(xyz[2] / white[2]);
    info.L = 116.0 * fy - 16.0;
    info.aStar = 500.0 * (fx - fy);
    info.bStar = 200.0 * (fy - fz);
    if (comparer.method == DeltaEMethod::CIE76) return info;
    info.C = std::sqrt(info.aStar * info.aStar + info.bStar * info.bStar);
    info.h = std::atan2(info.bStar, info.aStar);
    return info;
}
