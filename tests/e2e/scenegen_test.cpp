// The scene generator is the ground truth of the end-to-end tests, so its
// own promises are checked here: same seed, same files; every frame is the
// world crop at its truth position outside the status bar and the sprites;
// the camera paths have the character their names promise.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

using testsupport::Picture;
using testsupport::ReadFile;
using testsupport::ReadImage;
using testsupport::RunScenegen;
using testsupport::TempDir;

namespace {

using testsupport::Box;
using testsupport::ParseTruth;
using testsupport::Truth;
using testsupport::TruthLine;

// sprite boxes per frame index
std::vector<std::vector<Box>> ParseSprites(const std::string& text, int frames) {
    // There is one list per frame from the start, so a frame without sprites has an empty list and
    // callers may index by any frame number below `frames`.
    std::vector<std::vector<Box>> boxes(frames);
    std::istringstream in(text);
    int k;
    Box b;
    // Reading ends at the first record that is incomplete or not numeric. A record for a frame
    // outside 0..frames-1 is dropped, since it has no list to go to. Boxes keep the file's order
    // within a frame, which the companion check below needs.
    while (in >> k >> b.x >> b.y >> b.w >> b.h)
        if (k >= 0 && k < frames) boxes[k].push_back(b);
    return boxes;
}

// The right and bottom edges are exclusive: a box with x = 0 and w = 64 covers columns 0 to 63,
// and a box of zero width or height holds no pixel.
bool Inside(const Box& b, int x, int y) { return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h; }

std::string FrameFile(const TempDir& dir, int k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%04d.png", k);
    return dir.file(name);
}

// Every scene here has 64x48 frames; the tests repeat those numbers in their bounds and pixel
// indexes, so a change of size must reach them too. Callers append their own options to the
// returned list.
std::vector<std::string> SceneArgs(const std::string& out, const std::string& path, int frames,
                                   const std::string& seed) {
    return {"--out", out, "--frames", std::to_string(frames), "--width", "64", "--height", "48",
            "--seed", seed, "--path", path};
}

}  // namespace

TEST(Scenegen, SameSeedSameFilesOtherSeedOtherScene) {
    TempDir a, b, c;
    // The decorations are switched on so that whatever is random in them falls under the same-seed
    // comparison as well.
    std::vector<std::string> extra = {"--statusbar", "--sprites", "3", "--transparent", "--flat"};
    auto args = [&](const TempDir& d, const char* seed) {
        auto v = SceneArgs(d.path(), "mixed", 12, seed);
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    ASSERT_EQ(RunScenegen(args(a, "7")).status, 0);
    ASSERT_EQ(RunScenegen(args(b, "7")).status, 0);
    ASSERT_EQ(RunScenegen(args(c, "8")).status, 0);
    std::vector<std::string> names = {"truth.txt", "sprites.txt", "world.png"};
    // Cutting off the directory and its separator leaves a bare name such as frame0007.png, which
    // can then be looked up in both `a` and `b`.
    for (int k = 0; k < 12; ++k) names.push_back(FrameFile(a, k).substr(a.path().size() + 1));
    for (const auto& n : names) {
        std::string fa = ReadFile(a.file(n));
        // Two empty results would compare equal and prove nothing, so emptiness is ruled out
        // before the comparison.
        ASSERT_FALSE(fa.empty()) << n;
        EXPECT_EQ(fa, ReadFile(b.file(n))) << n;
    }
    EXPECT_NE(ReadFile(a.file("world.png")), ReadFile(c.file("world.png")));
    EXPECT_NE(ReadFile(a.file("truth.txt")), ReadFile(c.file("truth.txt")));
}

// Frames agree with the world at the truth positions, for every path kind and
// with all decorations on; the decorations must really be there.
TEST(Scenegen, FramesAreWorldCropsAtTruthPositions) {
    const int frames = 30;
    for (const char* path : {"steady", "jumps", "back", "mixed"}) {
        SCOPED_TRACE(path);
        TempDir dir;
        auto args = SceneArgs(dir.path(), path, frames, "3");
        for (const char* a : {"--statusbar", "--sprites", "2", "--transparent"}) args.push_back(a);
        auto r = RunScenegen(args);
        ASSERT_EQ(r.status, 0) << r.err;

        Truth truth = ParseTruth(ReadFile(dir.file("truth.txt")));
        // This has to be fatal: the loop below indexes `truth.lines` by frame number.
        ASSERT_EQ(truth.lines.size(), static_cast<size_t>(frames));
        ASSERT_TRUE(truth.hasBar);
        EXPECT_EQ(truth.bar.x, 0);
        EXPECT_EQ(truth.bar.y, 0);
        EXPECT_EQ(truth.bar.w, 64);
        EXPECT_GT(truth.bar.h, 0);
        auto sprites = ParseSprites(ReadFile(dir.file("sprites.txt")), frames);
        Picture world = ReadImage(dir.file("world.png"));
        ASSERT_TRUE(world.ok);

        // These counters add up over the whole path, because a single frame need not show a hole
        // or a visibly changed sprite pixel.
        int holes = 0, spriteChanged = 0;
        std::vector<uint32_t> previousBar;
        int barChanges = 0;
        for (int k = 0; k < frames; ++k) {
            const TruthLine& t = truth.lines[k];
            ASSERT_EQ(t.index, k);
            // The first frame has no predecessor, so its motion is zero. After that the motion is
            // the difference of two positions: x going from 10 to 13 must be recorded as dx = 3.
            if (k == 0) {
                EXPECT_EQ(t.dx, 0);
                EXPECT_EQ(t.dy, 0);
            } else {
                EXPECT_EQ(t.dx, t.x - truth.lines[k - 1].x);
                EXPECT_EQ(t.dy, t.y - truth.lines[k - 1].y);
            }
            // The whole crop must lie inside the world, as the pixel loop reads `world.words` at
            // these positions without a check of its own.
            ASSERT_GE(t.x, 0);
            ASSERT_GE(t.y, 0);
            ASSERT_LE(t.x + 64, static_cast<int>(world.width));
            ASSERT_LE(t.y + 48, static_cast<int>(world.height));
            ASSERT_EQ(sprites[k].size(), 2u);

            Picture f = ReadImage(FrameFile(dir, k));
            ASSERT_TRUE(f.ok);
            ASSERT_EQ(f.width, 64u);
            ASSERT_EQ(f.height, 48u);
            int mismatches = 0;
            std::vector<uint32_t> bar;
            for (int y = 0; y < 48; ++y) {
                for (int x = 0; x < 64; ++x) {
                    uint32_t w = f.words[y * 64 + x];
                    // Frame pixel (5, 3) of a frame at truth position (100, 20) is world pixel
                    // (105, 23). The comparisons below mask only the frame's word, so they also
                    // need the world's top byte to be zero.
                    uint32_t clean = world.words[(t.y + y) * world.width + t.x + x];
                    // The top byte is 127 for a hole and 0 for an opaque pixel; nothing between is
                    // accepted. This comes before the bar and sprite branches, so that it covers
                    // every pixel of the frame.
                    if ((w >> 24) == 127) ++holes;
                    else EXPECT_EQ(w >> 24, 0u);
                    // The bar is tested first, so a pixel in both the bar and a sprite box counts
                    // as bar. Its colours are gathered row by row, which lets two frames' bars be
                    // compared as plain vectors.
                    if (Inside(truth.bar, x, y)) {
                        bar.push_back(w & 0xFFFFFF);
                        continue;
                    }
                    bool inSprite = false;
                    for (const Box& b : sprites[k]) inSprite |= Inside(b, x, y);
                    if (inSprite) {
                        // A sprite pixel may happen to have the world's colour, so differences are
                        // only counted here, not demanded of each pixel.
                        spriteChanged += (w & 0xFFFFFF) != clean;
                        continue;
                    }
                    mismatches += (w & 0xFFFFFF) != clean;  // holes keep the colour bits
                }
            }
            EXPECT_EQ(mismatches, 0) << "frame " << k;
            // Only frame 0 finds `previousBar` empty, so 30 frames give 29 comparisons.
            if (!previousBar.empty() && bar != previousBar) ++barChanges;
            previousBar = bar;
        }
        EXPECT_GT(holes, 0);
        EXPECT_GT(spriteChanged, 0);
        EXPECT_EQ(barChanges, frames - 1);  // the digits change every frame
    }
}

// Character of each path over a longer run.
TEST(Scenegen, PathKindsMoveAsNamed) {
    struct Case {
        const char* path;
        bool jumps;      // some motion of 40..80 px on an axis
        bool reverses;   // horizontal motion in both directions
        int maxSteady;   // largest motion outside jumps
    };
    const Case cases[] = {{"steady", false, false, 4}, {"jumps", true, false, 4}, {"back", false, true, 4},
                          {"mixed", true, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        // A world so wide that no horizontal edge is reached: every reversal
        // comes from the path itself.
        auto args = SceneArgs(dir.path(), c.path, 150, "11");
        args.insert(args.end(), {"--world", "4000x200"});
        ASSERT_EQ(RunScenegen(args).status, 0);
        Truth truth = ParseTruth(ReadFile(dir.file("truth.txt")));
        ASSERT_EQ(truth.lines.size(), 150u);
        bool sawJump = false, sawLeft = false, sawRight = false, sawOther = false;
        for (const TruthLine& t : truth.lines) {
            // The larger axis decides: a motion of (3, -60) is a jump of 60. With a limit of 4,
            // anything from 5 to 39 or above 80 is neither steady nor a jump and sets `sawOther`.
            int m = std::max(std::abs(t.dx), std::abs(t.dy));
            if (m >= 40 && m <= 80) sawJump = true;
            else if (m > c.maxSteady) sawOther = true;
            // Jumps are left out of the direction test, so a jump to the left does not make a path
            // that otherwise runs right look like one that reverses.
            if (m < 40) {
                sawLeft |= t.dx < 0;
                sawRight |= t.dx > 0;
            }
        }
        EXPECT_EQ(sawJump, c.jumps);
        EXPECT_FALSE(sawOther);
        if (c.reverses) EXPECT_TRUE(sawLeft && sawRight);
        else EXPECT_FALSE(sawLeft && sawRight);
    }
}

TEST(Scenegen, RefusesBadArgumentsAndDocumentsItself) {
    TempDir dir;
    // Each list breaks one thing only: no output directory, no frames, a number with trailing
    // text, a negative seed, an unknown path, a world smaller than the frame. An entry with two
    // faults would still pass if one of them stopped being refused.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames", "3", "--width", "64", "--height", "48", "--seed", "1"},  // no --out
        {"--out", dir.path(), "--frames", "0", "--width", "64", "--height", "48", "--seed", "1"},
        {"--out", dir.path(), "--frames", "3", "--width", "64x", "--height", "48", "--seed", "1"},
        {"--out", dir.path(), "--frames", "3", "--width", "64", "--height", "48", "--seed", "-1"},
        {"--out", dir.path(), "--frames", "3", "--width", "64", "--height", "48", "--seed", "1", "--path", "zigzag"},
        {"--out", dir.path(), "--frames", "3", "--width", "64", "--height", "48", "--seed", "1", "--world", "32x32"},
    };
    for (const auto& args : bad) {
        auto r = RunScenegen(args);
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_NE(r.status, 0) << line;
        EXPECT_FALSE(r.err.empty());
    }
    // All the lists that name a directory share this one, so a single look after the loop shows
    // whether any refused run got as far as writing its truth.
    EXPECT_FALSE(testsupport::FileExists(dir.file("truth.txt")));
    auto help = RunScenegen({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--statusbar"), std::string::npos);
}

// The scenes of the hard kinds: a steady scroll down through a flat band,
// whose frames of nothing but the band (outside the bar) and only those are
// marked; a checkerboard that repeats every 64 pixels but for its objects;
// a sprite that walks on screen with the camera's motion.
TEST(Scenegen, GapCheckerAndCompanionScenesAreWhatTheyPromise) {
    {
        TempDir dir;
        auto args = SceneArgs(dir.path(), "cross", 40, "5");
        args.insert(args.end(), {"--gap", "60", "--statusbar", "--barbottom"});
        ASSERT_EQ(RunScenegen(args).status, 0);
        const Truth truth = ParseTruth(ReadFile(dir.file("truth.txt")));
        ASSERT_TRUE(truth.hasBar);
        EXPECT_EQ(truth.bar.y + truth.bar.h, 48);
        Picture world = ReadImage(dir.file("world.png"));
        EXPECT_EQ(world.height, 3u * 48 + 60);
        int marked = 0;
        for (const TruthLine& t : truth.lines) {
            // Frame 0 has no motion to judge; each later one must go down 3 or 4 pixels and drift
            // at most 2 sideways.
            if (t.index > 0) {
                EXPECT_TRUE(t.dy >= 3 && t.dy <= 4 && std::abs(t.dx) <= 2) << t.index;
            }
            Picture f = ReadImage(FrameFile(dir, t.index));
            // Only the rows above the bar are compared, each with the frame's first pixel. The
            // mark must equal the result, so a missing mark fails just as a surplus one does.
            bool oneColour = true;
            for (int y = 0; y < truth.bar.y; ++y)
                for (int x = 0; x < 64; ++x) oneColour &= f.words[y * 64 + x] == f.words[0];
            EXPECT_EQ(t.noDetail, oneColour) << t.index;
            marked += t.noDetail;
        }
        // Without this the comparison above could hold for a scene that never shows the band
        // alone.
        EXPECT_GT(marked, 2);
    }
    {
        TempDir dir;
        auto args = SceneArgs(dir.path(), "jumps", 2, "5");
        args.insert(args.end(), {"--checker", "--world", "640x480"});
        ASSERT_EQ(RunScenegen(args).status, 0);
        Picture world = ReadImage(dir.file("world.png"));
        ASSERT_TRUE(world.ok);
        size_t differ = 0, diagonal = 0, total = 0;
        // The bounds keep both partners inside the world. At 640x480 that leaves 576 x 448 =
        // 258048 positions, so the upper limit is 25804 differences, while the objects account for
        // about 24 x 100 x 2 = 4800.
        for (unsigned y = 0; y + 32 < world.height; ++y)
            for (unsigned x = 0; x + 64 < world.width; ++x, ++total) {
                differ += world.words[y * world.width + x] != world.words[y * world.width + x + 64];
                diagonal += world.words[y * world.width + x] != world.words[(y + 32) * world.width + x + 32];
            }
        // About 24 objects of 10x10, each seen twice by each comparison.
        EXPECT_GT(differ, 1000u);
        EXPECT_LT(differ, total / 10);
        EXPECT_GT(diagonal, 1000u);
        EXPECT_LT(diagonal, total / 10);
    }
    {
        TempDir dir;
        auto args = SceneArgs(dir.path(), "still", 120, "5");
        args.insert(args.end(), {"--sprites", "3", "--spritesize", "8", "--companion", "--world", "4000x200"});
        ASSERT_EQ(RunScenegen(args).status, 0);
        const Truth truth = ParseTruth(ReadFile(dir.file("truth.txt")));
        const auto sprites = ParseSprites(ReadFile(dir.file("sprites.txt")), 120);
        int along = 0, moving = 0;
        for (int k = 1; k < 120; ++k) {
            const TruthLine& t = truth.lines[k];
            // Frames where the camera rests are skipped: a resting sprite would match them
            // trivially and inflate the share.
            if (t.dx == 0 && t.dy == 0) continue;
            ++moving;
            // The companion is taken to be the first box listed for each frame. Only the size of
            // its horizontal step is compared, not the direction.
            along += std::abs(sprites[k][0].x - sprites[k - 1][0].x) == std::abs(t.dx);
        }
        EXPECT_GT(moving, 10);
        // More than three quarters must match, not all: with 20 moving frames, at least 16.
        EXPECT_GT(along, moving * 3 / 4);
    }
}
