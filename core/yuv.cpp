// Conversion between RGB bytes and the YUV averaging space.
#include "core/yuv.h"

#include <algorithm>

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
        U *= 0.99L;
        V *= 0.99L;
    }
    r = std::clamp(r, 0LL, 255LL);
    g = std::clamp(g, 0LL, 255LL);
    b = std::clamp(b, 0LL, 255LL);
    return uint32_t(r << 16 | g << 8 | b);
}
