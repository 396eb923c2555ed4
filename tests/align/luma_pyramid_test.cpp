#include <gtest/gtest.h>

#include <algorithm>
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

// A picture that changed only within a rectangle updates to the very
// pyramid a whole build makes: rectangles at odd and even places, touching
// every side, a single pixel, nothing, all; changes that hide pixels and
// uncover others. The same pyramid object goes through them all in turn,
// as a moving window's does.
TEST(LumaPyramid, UpdateWithinAChangedRectangleEqualsAWholeBuild) {
    constexpr unsigned W = 83, H = 61;  // odd sides: the last column and row drop out of the next level
    std::mt19937 random(11);
    auto word = [&] { return random() % 5 == 0 ? Transparent : Grey(static_cast<int>(random() % 256)); };
    std::vector<uint32_t> picture(W * H);
    for (uint32_t& w : picture) w = word();
    LumaPyramid updated;
    updated.Build(picture.data(), W, H, 4, 8);
    const LumaPyramid::Rect rects[] = {{10, 7, 30, 22}, {11, 8, 12, 9},  {0, 0, W, H},   {0, 0, 1, 1},
                                       {W - 1, H - 1, W, H}, {0, 20, 5, H}, {70, 0, W, 13}, {40, 40, 40, 50},
                                       {33, 3, 60, 4}, {5, 30, W + 20, H + 9}};
    for (const LumaPyramid::Rect& r : rects) {
        for (unsigned y = r.y0; y < std::min(r.y1, H); ++y)
            for (unsigned x = r.x0; x < std::min(r.x1, W); ++x) picture[y * W + x] = word();
        updated.Update(picture.data(), W, H, 4, r, 8);
        LumaPyramid whole;
        whole.Build(picture.data(), W, H, 4, 8);
        ASSERT_EQ(updated.levels(), whole.levels());
        for (unsigned l = 0; l < whole.levels(); ++l) {
            EXPECT_EQ(updated.level(l).width, whole.level(l).width);
            EXPECT_EQ(updated.level(l).height, whole.level(l).height);
            EXPECT_EQ(updated.level(l).luma, whole.level(l).luma)
                << "level " << l << " after " << r.x0 << "," << r.y0 << "-" << r.x1 << "," << r.y1;
        }
    }
    // Another size or shape is built whole.
    std::vector<uint32_t> other(40 * 30, Grey(9));
    updated.Update(other.data(), 40, 30, 4, LumaPyramid::Rect{}, 8);
    ASSERT_EQ(updated.level(0).width, 40u);
    EXPECT_EQ(updated.level(0).luma, std::vector<int16_t>(40 * 30, 9));
}

}  // namespace
