// The animated GIF encoder fed palette images directly, for what whole runs
// rarely give: frames that take colour off the screen, delays too long for
// one frame, tables that change, all 256 entries in use, a failed write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gd.h>

#include "export/gif_animation.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::Animation;
using testsupport::TempDir;

constexpr uint32_t Hole = 0x7F000000u;

// A palette image of `words` (0x7F000000 for a hole) with `colours`
// allocated first in that order, then any missing ones; the holes get a
// transparent entry.
gdImagePtr PaletteImage(int width, int height, const std::vector<uint32_t>& words,
                        const std::vector<uint32_t>& colours) {
    gdImagePtr im = gdImageCreate(width, height);
    auto indexOf = [&](uint32_t w) {
        for (int i = 0; i < gdImageColorsTotal(im); ++i)
            if (w == Hole ? i == gdImageGetTransparent(im)
                          : (i != gdImageGetTransparent(im) && static_cast<uint32_t>(gdImageRed(im, i)) == (w >> 16 & 0xFF) &&
                             static_cast<uint32_t>(gdImageGreen(im, i)) == (w >> 8 & 0xFF) &&
                             static_cast<uint32_t>(gdImageBlue(im, i)) == (w & 0xFF)))
                return i;
        if (w == Hole) {
            const int t = gdImageColorAllocateAlpha(im, 0, 0, 0, gdAlphaTransparent);
            gdImageColorTransparent(im, t);
            return t;
        }
        return gdImageColorAllocate(im, w >> 16 & 0xFF, w >> 8 & 0xFF, w & 0xFF);
    };
    for (uint32_t c : colours) indexOf(c);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) gdImageSetPixel(im, x, y, indexOf(words[static_cast<size_t>(y) * width + x]));
    return im;
}

struct Frame {
    std::vector<uint32_t> words;
    std::vector<uint32_t> colours;  // allocated first, in this order
};

Animation Encode(const std::string& path, int width, int height, const std::vector<Frame>& frames, unsigned delay) {
    auto encoder = MakeGifAnimation(path, delay);
    for (const Frame& f : frames) {
        gdImagePtr im = PaletteImage(width, height, f.words, f.colours);
        EXPECT_TRUE(encoder->Add(*im));
        gdImageDestroy(im);
    }
    EXPECT_TRUE(encoder->Finish());
    return testsupport::DecodeGif(path);
}

// The pictures a player shows, one per delay step.
std::vector<std::vector<uint32_t>> Played(const Animation& a, unsigned delay) {
    std::vector<std::vector<uint32_t>> played;
    for (const Animation::Frame& f : a.frames)
        for (unsigned k = 0; k < f.delay / delay; ++k) played.push_back(f.words);
    return played;
}

std::vector<std::vector<uint32_t>> WordsOf(const std::vector<Frame>& frames) {
    std::vector<std::vector<uint32_t>> words;
    for (const Frame& f : frames) words.push_back(f.words);
    return words;
}

TEST(GifAnimation, PlaysBackEveryFrame) {
    const int w = 6, h = 4;
    const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
    std::vector<uint32_t> red(w * h, R), someHoles = red, green = red;
    for (int x = 0; x < w; ++x) someHoles[x] = Hole;  // the top row taken off the screen
    green[2 * w + 3] = G;
    std::vector<uint32_t> all(256);
    for (uint32_t i = 0; i < 256; ++i) all[i] = i * 0x010101u;
    std::vector<uint32_t> full(w * h), fullChanged;
    for (int i = 0; i < w * h; ++i) full[i] = all[i * 10];
    fullChanged = full;
    fullChanged[7] = all[255];

    struct Case {
        const char* name;
        std::vector<Frame> frames;
        unsigned delay;
        size_t stored;       // frames in the file
        unsigned localTables;
    };
    const Case cases[] = {
        {"a frame hides what the screen shows",
         {{red, {R, Hole}}, {someHoles, {R, Hole}}, {red, {R, Hole}}, {someHoles, {R, Hole}}}, 2, 4, 0},
        {"all holes after colour", {{red, {R, Hole}}, {std::vector<uint32_t>(w * h, Hole), {R, Hole}}, {red, {R, Hole}}},
         2, 3, 0},
        {"repeated frames lengthen the one before",
         {{red, {R, G}}, {red, {R, G}}, {red, {R, G}}, {green, {R, G}}, {green, {R, G}}}, 5, 2, 0},
        {"delays beyond 16 bits continue in a frame of one pixel", {{red, {}}, {red, {}}, {red, {}}}, 30000, 2, 0},
        {"another table order is a local table", {{green, {R, G}}, {red, {B, R}}, {green, {G, R}}}, 2, 3, 2},
        {"all 256 entries: no index is free for unchanged pixels", {{full, all}, {fullChanged, all}, {full, all}}, 2, 3,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Animation a = Encode(dir.file("a.gif"), w, h, c.frames, c.delay);
        ASSERT_TRUE(a.ok);
        EXPECT_TRUE(a.loopsForever);
        EXPECT_EQ(a.frames.size(), c.stored);
        EXPECT_EQ(a.localTables, c.localTables);
        for (const Animation::Frame& f : a.frames) EXPECT_LE(f.delay, 65535u);
        EXPECT_EQ(Played(a, c.delay), WordsOf(c.frames));
    }
}

TEST(GifAnimation, AFailedFileLeavesTheOlderOneAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.file("a.gif");
    std::ofstream(path) << "older";
    // A directory that is not there: the file cannot be made.
    const std::vector<uint32_t> red(64 * 64, 0xFF0000);
    {
        auto encoder = MakeGifAnimation(dir.file("missing/a.gif"), 2);
        gdImagePtr im = PaletteImage(64, 64, red, {});
        testing::internal::CaptureStderr();
        EXPECT_FALSE(encoder->Add(*im));
        gdImageDestroy(im);
        EXPECT_FALSE(encoder->Finish());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), dir.file("missing/a.gif") + ": No such file or directory\n");
    }
    {
        // A frame of another size cannot go into the file: nothing is put in place.
        auto encoder = MakeGifAnimation(path, 2);
        gdImagePtr im = PaletteImage(64, 64, red, {});
        gdImagePtr other = PaletteImage(8, 8, std::vector<uint32_t>(64, 0xFF0000), {});
        EXPECT_TRUE(encoder->Add(*im));
        EXPECT_FALSE(encoder->Add(*other));
        gdImageDestroy(im);
        gdImageDestroy(other);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(encoder->Finish());
        EXPECT_NE(testing::internal::GetCapturedStderr().find("a.gif: the GIF could not be encoded"), std::string::npos);
    }
    EXPECT_EQ(testsupport::ReadFile(path), "older");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

}  // namespace
