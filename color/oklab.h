// The OkLab colour space (Björn Ottosson, "A perceptual color space for image
// processing", 2020): a cube-root opponent space made from linear sRGB, in
// which Euclidean distance follows perceived difference far better than in
// gamma-encoded RGB, at the cost of two 3x3 products and three cube roots.
// L runs from 0 (black) to 1 (white); a and b stay within about +-0.4 for
// sRGB colours.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

struct OkLab {
    double L = 0, a = 0, b = 0;
};

// The sRGB transfer function taken off one 8-bit channel value.
inline double LinearFromSrgbByte(unsigned byte) {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table[byte & 0xFF];
}

// Linear light back to an 8-bit channel, rounded to nearest and clamped.
inline unsigned SrgbByteFromLinear(double linear) {
    const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<unsigned>(std::clamp(std::lround(c * 255.0), 0L, 255L));
}

inline OkLab OkLabFromLinear(double r, double g, double b) {
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// The colour of a 0xAARRGGBB word, its alpha byte left aside.
inline OkLab OkLabFromWord(uint32_t word) {
    return OkLabFromLinear(LinearFromSrgbByte(word >> 16), LinearFromSrgbByte(word >> 8), LinearFromSrgbByte(word));
}

// The nearest opaque 8-bit sRGB word (alpha 0) of an OkLab colour; colours
// outside the sRGB gamut are clamped channel by channel in linear light.
inline uint32_t WordFromOkLab(const OkLab& c) {
    const double l = c.L + 0.3963377774 * c.a + 0.2158037573 * c.b;
    const double m = c.L - 0.1055613458 * c.a - 0.0638541728 * c.b;
    const double s = c.L - 0.0894841775 * c.a - 1.2914855480 * c.b;
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    const double r = 4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3;
    const double g = -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3;
    const double b = -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3;
    return SrgbByteFromLinear(std::clamp(r, 0.0, 1.0)) << 16 | SrgbByteFromLinear(std::clamp(g, 0.0, 1.0)) << 8 |
           SrgbByteFromLinear(std::clamp(b, 0.0, 1.0));
}

inline double OkLabDistance2(const OkLab& x, const OkLab& y) {
    const double dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
    return dL * dL + da * da + db * db;
}
