// Whole runs on a generated scrolling scene placed at its true positions:
// MostUsed gives back the clean world under the moving sprites, and every
// ChangeLog frame shows what the matching input frame showed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::Picture;
using testsupport::ReadImage;
using testsupport::RunFramefuse;
using testsupport::RunScenegen;
using testsupport::TempDir;

using testsupport::TruthLine;

std::vector<TruthLine> ReadTruth(const std::string& path) { return testsupport::ParseTruth(testsupport::ReadFile(path)).lines; }

struct Box {
    unsigned frame;
    int x, y, w, h;
};

std::vector<Box> ReadSprites(const std::string& path) {
    std::vector<Box> boxes;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Box b;
        fields >> b.frame >> b.x >> b.y >> b.w >> b.h;
        boxes.push_back(b);
    }
    return boxes;
}

std::string FrameName(const std::string& dir, const char* prefix, unsigned i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04u.png", prefix, i);
    return dir + "/" + name;
}

constexpr uint32_t Transparent = 0x7F000000u;

class PixelsEndToEnd : public ::testing::Test {
protected:
    static constexpr unsigned Frames = 30, Width = 96, Height = 64;

    void SetUp() override {
        // Seed 11 scrolls right and down on a steady path, so every motion is
        // one that --forcealign can express (no negative offsets).
        auto scene = RunScenegen({"--out", dir.path(), "--frames", std::to_string(Frames), "--width",
                                  std::to_string(Width), "--height", std::to_string(Height), "--seed", "11",
                                  "--sprites", "4", "--path", "steady", "--world", "400x300", "--transparent"});
        ASSERT_EQ(scene.status, 0) << scene.err;
        truth = ReadTruth(dir.file("truth.txt"));
        ASSERT_EQ(truth.size(), Frames);
        for (const TruthLine& row : truth) ASSERT_TRUE(row.dx >= 0 && row.dy >= 0) << "scene needs other seed";
    }

    // Runs the program on the frames at their true motions.
    testsupport::RunResult RunAtTruth(const std::vector<std::string>& options) {
        std::vector<std::string> args = options;
        for (unsigned i = 0; i < Frames; ++i) {
            args.push_back("--forcealign");
            args.push_back(std::to_string(i) + "=" + std::to_string(truth[i].dx) + "," + std::to_string(truth[i].dy));
        }
        args.push_back("--gif=never");
        for (unsigned i = 0; i < Frames; ++i) args.push_back(FrameName(dir.path(), "frame", i));
        return RunFramefuse(args, out.path());
    }

    TempDir dir, out;
    std::vector<TruthLine> truth;
};

TEST_F(PixelsEndToEnd, MostUsedRecoversTheCleanWorld) {
    auto run = RunAtTruth({});
    ASSERT_EQ(run.status, 0) << run.err;
    Picture tile = ReadImage(out.file("tile-0000.png"));
    Picture world = ReadImage(dir.file("world.png"));
    ASSERT_TRUE(tile.ok && world.ok);
    // With positive motions the first frame sits at the canvas's top left.
    ASSERT_EQ(tile.width, Width + unsigned(truth.back().x - truth[0].x));
    ASSERT_EQ(tile.height, Height + unsigned(truth.back().y - truth[0].y));

    // How often each canvas pixel showed the world and how often a sprite's
    // box; where the world won outright, MostUsed must be the world.
    std::vector<Box> sprites = ReadSprites(dir.file("sprites.txt"));
    ASSERT_FALSE(sprites.empty());
    std::vector<int> worldSeen(tile.words.size()), spriteSeen(tile.words.size());
    for (unsigned i = 0; i < Frames; ++i) {
        Picture input = ReadImage(FrameName(dir.path(), "frame", i));
        ASSERT_TRUE(input.ok);
        int ox = truth[i].x - truth[0].x, oy = truth[i].y - truth[0].y;
        for (int y = 0; y < int(Height); ++y)
            for (int x = 0; x < int(Width); ++x) {
                if (input.words[y * Width + x] >> 24) continue;  // holes are not recorded
                bool inSprite = false;
                for (const Box& b : sprites)
                    inSprite |= b.frame == i && x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
                size_t at = size_t(oy + y) * tile.width + ox + x;
                ++(inSprite ? spriteSeen : worldSeen)[at];
            }
    }
    unsigned checked = 0, spriteCovered = 0;
    for (unsigned y = 0; y < tile.height; ++y)
        for (unsigned x = 0; x < tile.width; ++x) {
            size_t at = size_t(y) * tile.width + x;
            if (spriteSeen[at]) ++spriteCovered;
            if (worldSeen[at] == 0 && spriteSeen[at] == 0) {
                EXPECT_EQ(tile.words[at], Transparent) << x << "," << y;
                continue;
            }
            if (worldSeen[at] <= spriteSeen[at]) continue;
            ++checked;
            uint32_t want = world.words[(truth[0].y + y) * world.width + truth[0].x + x];
            ASSERT_EQ(tile.words[at], want) << x << "," << y << " world " << worldSeen[at] << " sprite "
                                            << spriteSeen[at];
        }
    // The check covers most of the canvas, including many pixels sprites crossed.
    EXPECT_GT(checked, tile.width * tile.height / 2);
    EXPECT_GT(spriteCovered, 1000u);
}

TEST_F(PixelsEndToEnd, ChangeLogFramesReplayTheInput) {
    auto run = RunAtTruth({"-p", "c"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (unsigned i = 0; i < Frames; ++i) {
        Picture input = ReadImage(FrameName(dir.path(), "frame", i));
        Picture shown = ReadImage(FrameName(out.path(), "tile-", i));
        ASSERT_TRUE(input.ok && shown.ok) << i;
        int ox = truth[i].x - truth[0].x, oy = truth[i].y - truth[0].y;
        unsigned compared = 0;
        for (unsigned y = 0; y < Height; ++y)
            for (unsigned x = 0; x < Width; ++x) {
                uint32_t want = input.words[y * Width + x];
                if (want >> 24) continue;  // a hole: the canvas keeps what it had
                uint32_t got = shown.words[(oy + y) * shown.width + ox + x];
                ASSERT_EQ(got, want) << "frame " << i << " at " << x << "," << y;
                ++compared;
            }
        EXPECT_GT(compared, Width * Height / 2) << i;
    }
}

}  // namespace
