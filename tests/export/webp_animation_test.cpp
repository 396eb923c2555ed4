// The animated WebP encoder fed truecolour images directly, for what whole
// runs rarely give: pixels that turn transparent with their colour kept,
// changes at odd offsets, frames held longer than one frame record holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gd.h>

#include "export/webp_animation.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::Animation;
using testsupport::TempDir;

// gd's words: alpha 0 opaque, 127 fully transparent.
constexpr uint32_t Clear = 0x7F000000u;

gdImagePtr TrueColourImage(int width, int height, const std::vector<uint32_t>& words) {
    gdImagePtr im = gdImageCreateTrueColor(width, height);
    gdImageAlphaBlending(im, 0);
    gdImageSaveAlpha(im, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) im->tpixels[y][x] = static_cast<int>(words[static_cast<size_t>(y) * width + x]);
    return im;
}

// The pictures a player shows, one per delay step.
std::vector<std::vector<uint32_t>> Played(const Animation& a, unsigned delay) {
    std::vector<std::vector<uint32_t>> played;
    for (const Animation::Frame& f : a.frames)
        for (unsigned k = 0; k < f.delay / delay; ++k) played.push_back(f.words);
    return played;
}

// The pictures written to an animated WebP of `delay` and decoded back.
Animation EncodeAndDecode(int width, int height, const std::vector<std::vector<uint32_t>>& pictures, unsigned delay) {
    TempDir dir;
    const std::string path = dir.file("a.webp");
    auto encoder = MakeWebpAnimation(path, delay);
    for (const std::vector<uint32_t>& picture : pictures) {
        gdImagePtr im = TrueColourImage(width, height, picture);
        EXPECT_TRUE(encoder->Add(*im, false));
        gdImageDestroy(im);
    }
    EXPECT_TRUE(encoder->Finish());
    return testsupport::DecodeWebp(path);
}

TEST(WebpAnimation, PlaysBackEveryFrame) {
    const int w = 9, h = 7;
    const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
    std::vector<uint32_t> red(w * h, R), sprite = red, moved = red, clearedKeepsColour = red, holes(w * h, Clear | G);
    sprite[3 * w + 3] = sprite[3 * w + 4] = G;  // odd offsets: the frame starts one pixel before
    moved[5 * w + 7] = B;
    clearedKeepsColour[1 * w + 1] = Clear | B;  // transparent, its colour still blue
    holes[0] = R;
    // Unchanged pixels between changed ones of a row: opaque, half and fully
    // transparent ones, which must not be drawn over themselves.
    std::vector<uint32_t> gaps = red, gapsChanged;
    gaps[2 * w + 2] = 0x40000000u | G;
    gaps[2 * w + 3] = Clear | B;
    gapsChanged = gaps;
    gapsChanged[2 * w + 0] = gapsChanged[2 * w + 5] = B;

    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> pictures;
        unsigned delay;
        size_t stored;  // frame records in the file
    };
    const Case cases[] = {
        {"one picture: a still file", {red}, 2, 1},
        {"something moves over an opaque picture", {red, sprite, moved, red}, 2, 4},
        {"a pixel turns transparent with its colour, and back", {red, clearedKeepsColour, red, clearedKeepsColour}, 2,
         4},
        {"holes to colour and back", {holes, red, holes}, 2, 3},
        {"unchanged pixels, some transparent, between changed ones", {gaps, gapsChanged, gaps}, 2, 3},
        {"repeated pictures lengthen the frame before", {red, red, red, sprite, sprite}, 5, 2},
        // 10^7 ms a picture; a record holds less than 2^24.
        {"durations beyond a record continue in a frame of one pixel", {red, red, sprite}, 1000000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Animation a = EncodeAndDecode(w, h, c.pictures, c.delay);
        ASSERT_TRUE(a.ok);
        ASSERT_EQ(a.frames.size(), c.stored);
        if (c.pictures.size() == 1) {
            EXPECT_EQ(a.frames[0].words, c.pictures[0]);
            continue;
        }
        EXPECT_TRUE(a.loopsForever);
        EXPECT_EQ(Played(a, c.delay), c.pictures);
    }
}

// Game art of few colours: sprites of three colours move over a ground of
// diagonal lines, and in one picture a hole opens where the ground was.
// Frames of at most 16 colours are also encoded in 17, some transparent
// pixels taking colours of their own, and the smaller is kept (here the 17
// colours win on most frames; the hole's unblended frame would be smaller
// in 17 too, but its transparent pixels are shown and must keep their
// colour); a player shows the very pictures.
TEST(WebpAnimation, FewColourSpritesPlayBackExactly) {
    const int w = 96, h = 64;
    const uint32_t Ground = 0xD06060, Line = 0xE0C070, Outline = 0x100010;
    const uint32_t Fill[] = {0xFF00C0, 0x20E0A0, 0x0000C0};
    std::vector<uint32_t> ground(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ground[y * w + x] = ((x + y) % 11 == 0) ? Line : Ground;
    std::vector<std::vector<uint32_t>> pictures;
    for (int step = 0; step < 8; ++step) {
        std::vector<uint32_t> p = ground;
        for (int s = 0; s < 3; ++s) {
            const int cx = 10 + 25 * s + 3 * step, cy = 8 + 15 * s + (s == 1 ? -step : step);
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx) {
                    const int d = std::abs(dx) + std::abs(dy);
                    if (d <= 5) p[(cy + dy) * w + cx + dx] = d == 5 ? Outline : Fill[s];
                }
        }
        if (step == 5)
            for (int y = 50; y < 56; ++y)
                for (int x = 70; x < 80; ++x) p[y * w + x] = Clear;
        pictures.push_back(std::move(p));
    }
    const Animation a = EncodeAndDecode(w, h, pictures, 2);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(Played(a, 2), pictures);
}

// Frames of many colours take another coder setting than those of few:
// there too a pixel that turns transparent keeps its colour, in the first
// frame and in a changed one.
TEST(WebpAnimation, ManyColoursKeepTheColourOfTransparentPixels) {
    const int w = 32, h = 16;  // 512 colours
    std::vector<uint32_t> gradient(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) gradient[y * w + x] = static_cast<uint32_t>(x * 8) << 16 | (y * 16) << 8 | (x + y);
    std::vector<uint32_t> holes = gradient, moved = gradient;
    for (int y = 4; y < 12; ++y)
        for (int x = 8; x < 24; ++x) holes[y * w + x] |= Clear;
    moved[3 * w + 5] = 0xFFFFFF;
    const std::vector<std::vector<uint32_t>> pictures = {holes, gradient, holes, moved};
    const Animation a = EncodeAndDecode(w, h, pictures, 2);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(Played(a, 2), pictures);
}

TEST(WebpAnimation, AFrameOfAnotherSizeWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("a.webp");
    auto encoder = MakeWebpAnimation(path, 2);
    gdImagePtr im = TrueColourImage(4, 4, std::vector<uint32_t>(16, 0xFF0000));
    gdImagePtr other = TrueColourImage(2, 2, std::vector<uint32_t>(4, 0xFF0000));
    EXPECT_TRUE(encoder->Add(*im, false));
    EXPECT_FALSE(encoder->Add(*other, false));
    gdImageDestroy(im);
    gdImageDestroy(other);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(encoder->Finish());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a.webp: the WebP animation could not be encoded"),
              std::string::npos);
    EXPECT_FALSE(testsupport::FileExists(path));
}

}  // namespace
