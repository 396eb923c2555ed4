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
#include <gif_lib.h>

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

Animation Encode(const std::string& path, int width, int height, const std::vector<Frame>& frames, unsigned delay,
                 bool ownColours = false) {
    auto encoder = MakeGifAnimation(path, delay);
    for (const Frame& f : frames) {
        gdImagePtr im = PaletteImage(width, height, f.words, f.colours);
        EXPECT_TRUE(encoder->Add(*im, ownColours));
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

// The global colour table of a GIF file, as words (the transparent index
// as Hole), from giflib's reading of the screen descriptor.
std::vector<uint32_t> GlobalTable(const std::string& path, int transparent) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    std::vector<uint32_t> table;
    if (!gif) return table;
    if (gif->SColorMap)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            table.push_back(i == transparent ? Hole : static_cast<uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue);
        }
    DGifCloseFile(gif, &error);
    return table;
}

// Frames whose tables hold their pictures' own colours, in the order they
// appear, share one table while all colours fit it: their colours in the
// order a scan of every picture meets them, then the holes' entry when no
// picture had holes. Otherwise the file is the one the frames' own tables
// give, byte for byte.
TEST(GifAnimation, OwnColoursShareOneTableWhileTheyFit) {
    const int w = 16, h = 16;
    const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
    std::vector<uint32_t> red(w * h, R), dots = red, holes = red;
    dots[5] = G;
    dots[40] = B;
    for (int x = 0; x < w; ++x) holes[3 * w + x] = Hole;
    // 200 and then 60 more grey colours: 260 together, more than one table holds.
    std::vector<uint32_t> grey200(w * h), grey60 = red;
    for (int i = 0; i < w * h; ++i) grey200[i] = static_cast<uint32_t>(i % 200) * 0x010101u;
    for (int i = 0; i < 60; ++i) grey60[i] = static_cast<uint32_t>(i) << 8 | 0x80u;

    struct Case {
        const char* name;
        std::vector<Frame> frames;  // every table in the order its picture shows the colours
        std::vector<uint32_t> table;  // the shared one's first entries; empty: none is shared
        unsigned stored;
    };
    const Case cases[] = {
        {"new colours in later frames come after the first ones", {{red, {}}, {dots, {}}, {red, {}}}, {R, G, B, Hole}, 3},
        {"holes first seen in a later frame keep their place", {{dots, {}}, {holes, {}}, {red, {}}}, {R, G, B, Hole}, 3},
        {"a repeated frame adds no colours", {{holes, {}}, {holes, {}}, {dots, {}}}, {R, Hole, G, B}, 2},
        {"more colours together than one table holds", {{grey200, {}}, {grey60, {}}, {grey200, {}}}, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Animation shared = Encode(dir.file("shared.gif"), w, h, c.frames, 2, true);
        const Animation own = Encode(dir.file("own.gif"), w, h, c.frames, 2, false);
        ASSERT_TRUE(shared.ok);
        EXPECT_EQ(Played(shared, 2), WordsOf(c.frames));
        EXPECT_EQ(shared.frames.size(), c.stored);
        if (c.table.empty()) {
            EXPECT_GT(shared.localTables, 0u);
            EXPECT_EQ(testsupport::ReadFile(dir.file("shared.gif")), testsupport::ReadFile(dir.file("own.gif")));
            continue;
        }
        EXPECT_EQ(shared.localTables, 0u);
        int transparent = -1;
        for (size_t i = 0; i < c.table.size(); ++i)
            if (c.table[i] == Hole) transparent = static_cast<int>(i);
        const std::vector<uint32_t> table = GlobalTable(dir.file("shared.gif"), transparent);
        ASSERT_GE(table.size(), c.table.size());
        EXPECT_EQ(std::vector<uint32_t>(table.begin(), table.begin() + c.table.size()), c.table);
        EXPECT_EQ(Played(own, 2), WordsOf(c.frames));
    }
}

// A frame that does not hold its own colours (reduced, dithered,
// transformed) ends the sharing, also after frames were held back for it:
// the file is the one every frame's own table gives.
TEST(GifAnimation, AFrameOfOtherColoursEndsTheSharing) {
    const int w = 8, h = 8;
    const uint32_t R = 0xFF0000, G = 0x00FF00;
    std::vector<uint32_t> red(w * h, R), green = red;
    green[9] = G;
    const std::vector<Frame> frames = {{red, {}}, {green, {}}, {red, {}}, {green, {}}};
    for (size_t other = 0; other < frames.size(); ++other) {
        SCOPED_TRACE(other);
        TempDir dir;
        auto encoder = MakeGifAnimation(dir.file("a.gif"), 2);
        for (size_t i = 0; i < frames.size(); ++i) {
            gdImagePtr im = PaletteImage(w, h, frames[i].words, frames[i].colours);
            EXPECT_TRUE(encoder->Add(*im, i != other));
            gdImageDestroy(im);
        }
        EXPECT_TRUE(encoder->Finish());
        Encode(dir.file("own.gif"), w, h, frames, 2, false);
        EXPECT_EQ(testsupport::ReadFile(dir.file("a.gif")), testsupport::ReadFile(dir.file("own.gif")));
    }
}

// Frames kept for one table beyond their bound end the sharing as a frame
// of other colours does: the frames kept so far and the rest come with their
// own tables, and every frame still plays as given.
TEST(GifAnimation, KeptFramesBeyondTheirBoundEndTheSharing) {
    const int w = 8, h = 8;
    const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
    std::vector<uint32_t> red(w * h, R), green = red, blue = red;
    green[9] = G;
    blue[20] = B;
    const std::vector<Frame> frames = {{red, {}}, {green, {}}, {blue, {}}, {green, {}}};
    TempDir dir;
    auto encoder = MakeGifAnimation(dir.file("a.gif"), 2, 1);
    for (const Frame& f : frames) {
        gdImagePtr im = PaletteImage(w, h, f.words, f.colours);
        EXPECT_TRUE(encoder->Add(*im, true));
        gdImageDestroy(im);
    }
    EXPECT_TRUE(encoder->Finish());
    const Animation bounded = testsupport::DecodeGif(dir.file("a.gif"));
    ASSERT_TRUE(bounded.ok);
    EXPECT_EQ(Played(bounded, 2), WordsOf(frames));
    EXPECT_GT(bounded.localTables, 0u);
    Encode(dir.file("own.gif"), w, h, frames, 2, false);
    EXPECT_EQ(testsupport::ReadFile(dir.file("a.gif")), testsupport::ReadFile(dir.file("own.gif")));
    // Under the default bound the same frames share one table.
    const Animation shared = Encode(dir.file("shared.gif"), w, h, frames, 2, true);
    EXPECT_EQ(shared.localTables, 0u);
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
        EXPECT_FALSE(encoder->Add(*im, false));
        gdImageDestroy(im);
        EXPECT_FALSE(encoder->Finish());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), dir.file("missing/a.gif") + ": No such file or directory\n");
    }
    {
        // A frame of another size cannot go into the file: nothing is put in place.
        auto encoder = MakeGifAnimation(path, 2);
        gdImagePtr im = PaletteImage(64, 64, red, {});
        gdImagePtr other = PaletteImage(8, 8, std::vector<uint32_t>(64, 0xFF0000), {});
        EXPECT_TRUE(encoder->Add(*im, false));
        EXPECT_FALSE(encoder->Add(*other, false));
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
