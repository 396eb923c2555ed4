// Reading an AveragePixel: rounded integer means, or the YUV mean converted back.
#include "pixels/average.h"

uint32_t AveragePixel::Result(bool useYuv) const {
    if (count == 0) return NoPixel;
    if (useYuv) {
        double inverse = 1.0 / count;
        return RgbFromYuv(FloatSum(0) * inverse, FloatSum(1) * inverse, FloatSum(2) * inverse);
    }
    // Each channel rounded half up. The quotients are taken in doubles,
    // which is several times quicker than integer division and exact here:
    // the dividend (below 2^33) and the count are exact doubles, and the
    // rounding of a quotient q = a / count moves it by at most q * 2^-53 <
    // 2^-20 / count, less than the 1 / count that separates a quotient that
    // is not whole from the next whole number, so truncation floors it. The
    // quotients fit a signed 64-bit integer, whose conversion is one step.
    const double half = count / 2, divisor = count;
    uint32_t red = uint32_t(int64_t((sum[0] + half) / divisor));
    uint32_t green = uint32_t(int64_t((sum[1] + half) / divisor));
    uint32_t blue = uint32_t(int64_t((sum[2] + half) / divisor));
    return red << 16 | green << 8 | blue;
}
