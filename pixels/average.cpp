// Reading an AveragePixel: rounded integer means, or the YUV mean converted back.
#include "pixels/average.h"

uint32_t AveragePixel::Result(bool useYuv) const {
    if (count == 0) return NoPixel;
    if (useYuv) {
        double inverse = 1.0 / count;
        return RgbFromYuv(FloatSum(0) * inverse, FloatSum(1) * inverse, FloatSum(2) * inverse);
    }
    // Each channel rounded half up.
    uint64_t half = count / 2;
    uint32_t red = uint32_t((sum[0] + half) / count);
    uint32_t green = uint32_t((sum[1] + half) / count);
    uint32_t blue = uint32_t((sum[2] + half) / count);
    return red << 16 | green << 8 | blue;
}
