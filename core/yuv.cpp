// Conversion between RGB bytes and the YUV averaging space.
#include "core/yuv.h"

#include <algorithm>

// Converts colours between RGB bytes and YUV, once in long double and once in float. Going
// forward, a weighted sum gives Y, and U and V are scaled differences of blue and red from it.
// Going back, a colour outside the byte range is retried with smaller chroma until it fits.
Yuv YuvFromRgb(unsigned red, unsigned green, unsigned blue) {
    // 0.299, 0.587 and 0.114 divided by 255; U and V scaled by 0.436/0.886
    // and 0.615/0.701.
    long double r = red, g = green, b = blue;
    long double y = r * 0.001172549019607843L + g * 0.002301960784313726L + b * 0.0004470588235294118L;
    long double u = (b * 0.00392156862745098L - y) * 0.49209932279909707L;
    long double v = (r * 0.00392156862745098L - y) * 0.8773181169757488L;
    return {y, u, v};
}

namespace {

// trunc toward zero, kept finite so the conversion to an integer is defined
// even for a NaN or an overflowed sum.
long long Channel(long double value) {
    // The negated test also catches NaN, which becomes -1: it fails the range check every round
    // and is finally clamped to 0.
    if (!(value > -1e9L)) return -1;
    if (!(value < 1e9L)) return 1000000000LL;
    return static_cast<long long>(value);
}

}  // namespace

uint32_t RgbFromYuv(double y, double u, double v) {
    long double Y = y, U = u, V = v;
    long long r = 0, g = 0, b = 0;
    for (int round = 0; round < 1000; ++round) {
        r = Channel((Y + V * 1.1398373983739838L) * 255);
        g = Channel((Y - U * 0.3946517043589703L - V * 0.5805986066674976L) * 255);
        b = Channel((Y + U * 2.032110091743119L) * 255);
        if (r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255)
            return uint32_t(r << 16 | g << 8 | b);
        // U and V shrink by the same factor, so their ratio holds while Y stays put. For Y 0.5, U
        // 0, V 0.5, red starts at 272 and reaches 255 after 13 rounds.
        U *= 0.99L;
        V *= 0.99L;
    }
    r = std::clamp(r, 0LL, 255LL);
    g = std::clamp(g, 0LL, 255LL);
    b = std::clamp(b, 0LL, 255LL);
    return uint32_t(r << 16 | g << 8 | b);
}

YuvFloat YuvFloatFromRgb(unsigned red, unsigned green, unsigned blue) {
    const float r = static_cast<float>(red), g = static_cast<float>(green), b = static_cast<float>(blue);
    // Pure red (255, 0, 0) gives luma 0.299, U about -0.147 and V about 0.615. Regrouping the
    // arithmetic can change the rounding.
    const float luma = (0.299f * r + 0.587f * g + 0.114f * b) / 255.0f;
    return {luma, (b / 255.0f - luma) * 0.49209932f, (r / 255.0f - luma) * 0.87731812f};
}

uint32_t RgbFromYuvFloat(float y, float u, float v) {
    int r = 0, g = 0, b = 0;
    for (int attempt = 0;; ++attempt) {
        r = static_cast<int>((y + 1.1398374f * v) * 255.0f);
        g = static_cast<int>((y - 0.3946517f * u - 0.5805986f * v) * 255.0f);
        b = static_cast<int>((y + 2.0321101f * u) * 255.0f);
        const bool fits = r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255;
        if (fits) break;
        // Tested after the fit check, so clamping touches only a last try that still does not fit.
        if (attempt == 1000) {
            r = std::clamp(r, 0, 255);
            g = std::clamp(g, 0, 255);
            b = std::clamp(b, 0, 255);
            break;
        }
        u *= 0.99f;
        v *= 0.99f;
    }
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}
