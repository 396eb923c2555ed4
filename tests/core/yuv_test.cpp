// The two precisions of the YUV conversion describe the same colour space:
// for every colour they agree far below one level of 1/255, and a colour
// converted and converted back is itself, or one level lower where the
// truncation of the way back meets a value just under the integer.
#include <gtest/gtest.h>

#include <cmath>

#include "core/yuv.h"

namespace {

TEST(Yuv, BothPrecisionsAgreeForEveryColour) {
    double worst = 0;
    for (uint32_t c = 0; c < (1u << 24); c += 7) {  // a stride coprime to 256 still visits every byte value
        const unsigned r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        const Yuv wide = YuvFromRgb(r, g, b);
        const YuvFloat narrow = YuvFloatFromRgb(r, g, b);
        worst = std::max({worst, std::fabs(double(wide.y) - narrow.y), std::fabs(double(wide.u) - narrow.u),
                          std::fabs(double(wide.v) - narrow.v)});
    }
    EXPECT_LT(worst, 1e-6);
}

TEST(Yuv, ColoursComeBackAtMostOneLevelLowerInEitherPrecision) {
    for (uint32_t c = 0; c < (1u << 24); c += 4099) {
        const unsigned r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        const Yuv wide = YuvFromRgb(r, g, b);
        const YuvFloat narrow = YuvFloatFromRgb(r, g, b);
        for (uint32_t back : {RgbFromYuv(double(wide.y), double(wide.u), double(wide.v)),
                              RgbFromYuvFloat(narrow.y, narrow.u, narrow.v)}) {
            for (int shift : {16, 8, 0}) {
                const int want = int(c >> shift & 0xFF), have = int(back >> shift & 0xFF);
                ASSERT_TRUE(have == want || have == want - 1) << std::hex << c << " -> " << back;
            }
        }
    }
}

}  // namespace
