#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "align/luma_pyramid.h"
#include "core/pixel_word.h"

namespace {

// A grey word of luma `g`; alpha 127 shows nothing and has no luma.
uint32_t Grey(int g) { return static_cast<uint32_t>(g) * 0x010101u; }
constexpr uint32_t Transparent = 127u << 24;

// The rounded mean of the known values of a 2x2 square, as the halving
// defines it.
int16_t MeanOf(const int16_t* a, const int16_t* b) {
    int sum = 0, known = 0;
    for (const int16_t v : {a[0], a[1], b[0], b[1]})
        if (v != LumaLevel::NoLuma) sum += v, ++known;
    return known == 0 ? LumaLevel::NoLuma : static_cast<int16_t>((sum + known / 2) / known);
}

void ExpectHalvingOf(const LumaLevel& from, const LumaLevel& to) {
    ASSERT_EQ(to.width, from.width / 2);
    ASSERT_EQ(to.height, from.height / 2);
    for (unsigned y = 0; y < to.height; ++y)
        for (unsigned x = 0; x < to.width; ++x) {
            const int16_t* a = &from.luma[static_cast<size_t>(2 * y) * from.width + 2 * x];
            ASSERT_EQ(to.at(x, y), MeanOf(a, a + from.width)) << "at " << x << "," << y;
        }
}

// Every square of the picture has its own mix of known and unknown pixels
// (all sixteen, in turn) and of values: the extremes, values whose mean of
// three rounds up or down, and random ones.
TEST(LumaPyramid, EachLevelIsTheRoundedMeanOfTheKnownValuesBelow) {
    constexpr unsigned W = 64, H = 48;
    std::mt19937 random(7);
    const int fixed[][4] = {{255, 255, 255, 255}, {0, 0, 0, 0},     {254, 255, 255, 255}, {1, 0, 0, 0},
                            {1, 1, 0, 0},         {2, 2, 1, 0},     {255, 254, 254, 0},   {100, 101, 101, 101}};
    std::vector<uint32_t> picture(W * H);
    for (unsigned sy = 0; sy < H / 2; ++sy)
        for (unsigned sx = 0; sx < W / 2; ++sx) {
            const unsigned square = sy * (W / 2) + sx;
            const unsigned known = square % 16;
            const unsigned set = square / 16;
            for (unsigned k = 0; k < 4; ++k) {
                const int v = set < 8 ? fixed[set][k] : static_cast<int>(random() % 256);
                picture[(2 * sy + k / 2) * W + 2 * sx + k % 2] = (known >> k & 1) ? Grey(v) : Transparent;
            }
        }
    LumaPyramid pyramid;
    pyramid.Build(picture.data(), W, H, 3, 8);
    ASSERT_EQ(pyramid.levels(), 3u);
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            const uint32_t word = picture[y * W + x];
            ASSERT_EQ(pyramid.level(0).at(x, y), word == Transparent ? LumaLevel::NoLuma
                                                                      : static_cast<int16_t>(word & 0xFF));
        }
    ExpectHalvingOf(pyramid.level(0), pyramid.level(1));
    ExpectHalvingOf(pyramid.level(1), pyramid.level(2));
}

}  // namespace
