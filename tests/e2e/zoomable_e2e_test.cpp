// --zoomable end to end: the tiles of every level against the picture the
// same run writes (the deepest level its crops, each level above the 2x2
// vote of the one below, no tile without a covered pixel), with and without
// a palette; and the refusals before the first frame.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/vote_model.h"

namespace {

using namespace testsupport;

constexpr unsigned T = 256;
constexpr uint32_t Clear = 0x7F000000;  // what a file shows where nothing is covered

// A top byte of 127 is fully transparent, so `Clear` qualifies; a partly transparent pixel, 1 to
// 126, counts as covered.
bool Transparent(uint32_t w) { return (w >> 24) >= 127; }

using Level = VotePicture;

Level Halve(const Level& p) { return HalveByVote(p, Transparent); }

// Every PNG under `folder`, as "z/y/x".
void ListTiles(const std::string& folder, const std::string& prefix, std::set<std::string>& out) {
    // A folder that cannot be opened adds nothing, so a missing map shows up as missing tiles in
    // the caller's checks.
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // Following these two entries would send the recursion round the same folders or up out of
        // the map.
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        // Directory names build up the prefix and the extension is cut off, so 1/0/2.png under the
        // map's folder becomes "1/0/2". Files of other kinds are ignored.
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ListTiles(path, prefix + name + "/", out);
        else if (name.size() > 4 && name.substr(name.size() - 4) == ".png")
            out.insert(prefix + name.substr(0, name.size() - 4));
    }
    closedir(dir);
}

// Checks the pyramid in `folder` against `picture` (uncovered pixels fully
// transparent, as the file shows them).
void ExpectPyramidOf(const Level& picture, const std::string& folder) {
    std::set<std::string> written;
    ListTiles(folder, "", written);
    // The tile side doubles until it spans the longer side of the picture: 256 pixels need 1
    // level, 257 need 2 and 1024 need 3.
    unsigned levels = 1;
    for (unsigned long size = T; size < std::max(picture.width, picture.height); size *= 2) ++levels;
    std::set<std::string> expected;
    Level level = picture;
    // Levels are checked from the deepest, which is the picture itself, up to level 0, halving
    // after each. The test comes before the decrement, so the unsigned `z` takes the values
    // levels-1 down to 0 within the body.
    for (unsigned z = levels; z-- > 0; level = Halve(level)) {
        // A partly filled last row or column still gets its tiles: a height of 257 gives rows 0
        // and 1.
        for (unsigned ty = 0; ty * T < level.height; ++ty)
            for (unsigned tx = 0; tx * T < level.width; ++tx) {
                // Row comes before column, in the same order as the names that `ListTiles`
                // collects; the set comparison at the end depends on it.
                const std::string key = std::to_string(z) + "/" + std::to_string(ty) + "/" + std::to_string(tx);
                // The scan takes in the full tile even where that runs past the level's edge, so
                // `at` is also asked for places outside the picture.
                bool covered = false;
                for (unsigned y = 0; y < T && !covered; ++y)
                    for (unsigned x = 0; x < T && !covered; ++x) covered = !Transparent(level.at(tx * T + x, ty * T + y));
                // An empty tile is left out of `expected`, so a file written for it fails the
                // final comparison as a surplus.
                if (!covered) continue;
                expected.insert(key);
                const Picture tile = ReadImage(folder + "/" + key + ".png");
                // A fatal failure here leaves only this function; the calling test goes on with
                // its next checks.
                ASSERT_TRUE(tile.ok) << "missing tile " << key;
                ASSERT_EQ(tile.width, T);
                // Tiles at the edge have the full size too, and the comparison below indexes
                // `tile.words` on that basis.
                ASSERT_EQ(tile.height, T);
                unsigned wrong = 0;
                for (unsigned y = 0; y < T; ++y)
                    for (unsigned x = 0; x < T; ++x) {
                        const uint32_t want = level.at(tx * T + x, ty * T + y), got = tile.words[y * T + x];
                        // Two transparent pixels agree whatever their colour bits; otherwise the
                        // whole word must match. The first three wrong pixels are printed, and the
                        // rest are only counted.
                        if (!(Transparent(want) && Transparent(got)) && want != got && wrong++ < 3)
                            ADD_FAILURE() << "tile " << key << " pixel " << x << "," << y << ": " << std::hex << got
                                          << " instead of " << want;
                    }
                EXPECT_EQ(wrong, 0u) << "tile " << key;
            }
        if (z == 0) {
            EXPECT_LE(std::max(level.width, level.height), T) << "level 0 is one tile";
        }
    }
    EXPECT_EQ(written, expected) << "the tiles written are those with a covered pixel";
}

// A frame of a few colours in 3x2 runs (so that votes have majorities and
// ties), transparent where `hole` says.
std::vector<uint32_t> Frame(unsigned w, unsigned h, unsigned seed,
                            const std::function<bool(unsigned, unsigned)>& hole) {
    // The generator starts from a fixed seed, so a given size, seed and hole shape yield the same
    // pixels in every run.
    std::mt19937 random(seed);
    const uint32_t colours[5] = {0x102030, 0xA0B0C0, 0x00FF00, 0xFF4000, 0x4040FF};
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    // The extra column and row take the runs cut off at the edges: a 20x20 frame has 7 x 11 runs,
    // and its last pixel falls in run 9 x 7 + 6 = 69 of 77.
    std::vector<uint32_t> runs((w / 3 + 1) * (h / 2 + 1));
    for (uint32_t& r : runs) r = colours[random() % 5];
    // Three pixels in four take their run's colour and the fourth draws one of the five at random.
    // A hole draws nothing, so changing the hole shape also changes the colours that follow it.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] =
                hole(x, y) ? Clear : (random() % 4 ? runs[(y / 2) * (w / 3 + 1) + x / 3] : colours[random() % 5]);
    return px;
}

struct Placed {
    unsigned width, height;
    int dx, dy;  // the motion against the frame before
    std::function<bool(unsigned, unsigned)> hole;
};

const auto Solid = [](unsigned, unsigned) { return false; };

TEST(Zoomable, EveryTileFollowsThePictureOfTheSameRun) {
    struct Case {
        const char* name;
        std::vector<Placed> frames;  // none: the generated scene below, aligned
        std::vector<std::string> options;
    } cases[] = {
        {"one pixel", {{1, 1, 0, 0, Solid}}, {}},
        {"exactly one tile", {{T, T, 0, 0, Solid}}, {}},
        {"one pixel more than a tile", {{T + 1, T + 1, 0, 0, Solid}}, {}},
        // Along the top and down the left of a 4x4-tile map: 9 tiles empty.
        {"sparse L shape", {{4 * T, 60, 0, 0, Solid}, {60, 4 * T, 0, 0, Solid}}, {}},
        {"holes", {{2 * T + 90, T + 80, 0, 0, [](unsigned x, unsigned y) {
             // The first condition empties the whole second tile of the top row, which must then
             // not be written at the deepest level. The second clears one 19x13 block in five, so
             // other tiles mix covered and clear pixels.
             return (x >= T && x < 2 * T && y < T) || (x / 19 + y / 13) % 5 == 0; }}}, {}},
        // The scene's camera goes 62 pixels above its first frame, so the
        // strips read from the canvas start off the tile rows; the formula
        // and the dithering depend on each pixel's place in the picture.
        {"formula of x and y", {}, {"--transform", "r=x;g=y"}},
        {"palette, ordered dithering", {}, {"-Q", "m,7"}},
        {"palette, error diffusion", {}, {"-Q", "m,7", "-D", "floyd"}},
        {"palette and formula", {}, {"-Q", "m,9", "--transform", "b=(x+y)/4"}},
        // The picture file has the margins; the map has the picture alone.
        {"margins", {{300, 280, 0, 0, Solid}}, {"--padding", "3,4,5,6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = {"-pl", "--zoomable", "map"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::vector<std::string> files;
        // Keeps the pixels of a single frame, to stand for the picture when the run writes none.
        std::vector<uint32_t> only;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const Placed& f = c.frames[i];
            const std::string name = "f" + std::to_string(i) + ".png";
            const std::vector<uint32_t> px = Frame(f.width, f.height, static_cast<unsigned>(i + 1), f.hole);
            if (c.frames.size() == 1) only = px;
            WritePng(dir.file(name), px, f.width, f.height);
            // Each frame's place is fixed by its index, as in "1=0,0" for the second frame of the
            // L, so the random content plays no part in the alignment. The generated scene gets no
            // such option.
            args.insert(args.end(), {"--forcealign", std::to_string(i) + "=" + std::to_string(f.dx) + "," +
                                                         std::to_string(f.dy)});
            files.push_back(name);
        }
        if (c.frames.empty()) {
            const RunResult made = RunScenegen({"--out", dir.path(), "--frames", "30", "--width", "200", "--height",
                                                "240", "--seed", "1", "--path", "mixed", "--world", "800x900"});
            ASSERT_EQ(made.status, 0) << made.err;
            for (int i = 0; i < 30; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "frame%04d.png", i);
                files.push_back(name);
            }
        }
        args.insert(args.end(), files.begin(), files.end());
        const RunResult r = RunFramefuse(args, dir.path());
        // A picture under 2 pixels a side is not written, which fails the
        // run; its map is made all the same.
        const bool tooSmall = c.frames.size() == 1 && (c.frames[0].width < 2 || c.frames[0].height < 2);
        ASSERT_EQ(r.status, tooSmall ? 1 : 0) << r.err;
        if (tooSmall) {
            EXPECT_NE(r.err.find("framefuse: The merged picture is 1x1 pixels, too small to save"), std::string::npos)
                << r.err;
        }

        Level picture;
        // With a single still method the picture and its layer are both named "tile"; with several
        // they carry the methods' names, as in the last test.
        const Picture written = ReadImage(dir.file("tile-0000.png"));
        if (written.ok) {
            picture = Level{written.width, written.height, written.words, Clear};
            if (std::string(c.name) == "margins") {
                // top 3, bottom 4, left 5, right 6
                Level inner{written.width - 11, written.height - 7, {}, Clear};
                // The margins take 11 columns and 7 rows, so a 311x287 file gives back the 300x280
                // frame, starting at its pixel (5, 3).
                for (unsigned y = 0; y < inner.height; ++y)
                    for (unsigned x = 0; x < inner.width; ++x) inner.words.push_back(picture.at(x + 5, y + 3));
                picture = inner;
            }
        } else {
            // A picture under 2 pixels a side is not written; its map shows the frame.
            ASSERT_EQ(c.frames.size(), 1u) << r.err;
            ASSERT_EQ(c.frames[0].width, 1u) << r.err;
            picture = Level{1, 1, only, Clear};
        }
        // The frames are only 240 high, so a scene that hardly moved would fit one tile row and
        // the cases about a pixel's place would prove little.
        if (c.frames.empty()) {
            EXPECT_GT(picture.height, T) << "the scene's map spans two tile rows";
        }
        ExpectPyramidOf(picture, dir.file("map/tile"));
        const std::string page = ReadFile(dir.file("map/index.html"));
        // Only the start of the entry is matched, because the deepest level differs from case to
        // case.
        EXPECT_NE(page.find("{name: \"tile\", deepest: "), std::string::npos);
        EXPECT_TRUE(FileExists(dir.file("map/leaflet/leaflet.js")));
        EXPECT_TRUE(FileExists(dir.file("map/leaflet/images/layers.png")));
    }
}

TEST(Zoomable, UnusableDirectoriesStopTheRunBeforeTheFirstFrame) {
    TempDir dir;
    // The input frame is a good one, so that a refusal can only come from the directory.
    WritePng(dir.file("f.png"), Frame(20, 20, 1, Solid), 20, 20);
    // A regular file under a name without extension serves as the path that is no directory, and
    // as a parent that cannot hold one.
    WritePng(dir.file("plain"), Frame(2, 2, 1, Solid), 2, 2);
    mkdir(dir.file("used").c_str(), 0777);
    WritePng(dir.file("used/old.png"), Frame(2, 2, 1, Solid), 2, 2);
    struct Case {
        std::string directory;
        std::string message;
    } cases[] = {
        {"used", "framefuse: Zoomable map directory used is not empty (holds old.png); give a new or empty one\n"},
        {"plain", "framefuse: Zoomable map directory plain is not a directory\n"},
        {"plain/map", "framefuse: Zoomable map directory plain/map: Not a directory\n"},
        {"missing/map", "framefuse: Zoomable map directory missing/map cannot be made: missing: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        // The program runs inside the temporary directory, so its messages repeat the short
        // relative names and can be compared in full.
        const RunResult r = RunFramefuse({"--zoomable", c.directory, "f.png"}, dir.path());
        EXPECT_EQ(r.status, 1) << c.directory;
        // The whole error output is compared, so one extra warning fails the test just as a
        // changed message does.
        EXPECT_EQ(r.err, " Resetting\n" + c.message);
        EXPECT_EQ(r.out, "") << "no frame was read";
        EXPECT_FALSE(FileExists(dir.file("tile-0000.png")));
    }
    // The form with "=" passes an empty value; a separate argument would be easy to confuse with
    // the file name. This refusal comes without the " Resetting" line, unlike those above.
    const RunResult empty = RunFramefuse({"--zoomable=", "f.png"}, dir.path());
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "framefuse: Invalid directory for --zoomable: \n");
}

TEST(Zoomable, AnimationsAloneMakeNoMapAndSaySo) {
    TempDir dir;
    WritePng(dir.file("f.png"), Frame(20, 20, 1, Solid), 20, 20);
    const RunResult r = RunFramefuse({"-pc", "--zoomable", "map", "f.png"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("framefuse: Warning: no still pixel method requested, no zoomable map is written to map\n"),
              std::string::npos)
        << r.err;
    // Not even an empty directory may be left behind, although one was named.
    EXPECT_FALSE(FileExists(dir.file("map")));
    EXPECT_TRUE(FileExists(dir.file("tile-0000.gif")));
}

TEST(Zoomable, EveryStillMethodGetsALayerAndTheFramesAreOnThePage) {
    TempDir dir;
    WritePng(dir.file("a.png"), Frame(300, 40, 1, Solid), 300, 40);
    WritePng(dir.file("b.png"), Frame(300, 40, 2, Solid), 300, 40);
    // Frame b lies 7 right of and 30 below frame a, which makes the merged picture 307x70. That is
    // wider than one tile, hence the deepest level of 1 expected on the page.
    const RunResult r =
        RunFramefuse({"-pf,l,c", "--zoomable", "map", "--forcealign", "1=7,30", "a.png", "b.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* method : {"First", "Last"}) {
        const Picture picture = ReadImage(dir.file(std::string(method) + "-0000.png"));
        ASSERT_TRUE(picture.ok) << method;
        ExpectPyramidOf(Level{picture.width, picture.height, picture.words, Clear}, dir.file(std::string("map/") + method));
    }
    // The third method requested, `c`, makes an animation, so it must get neither tiles nor an
    // entry among the page's layers.
    EXPECT_FALSE(FileExists(dir.file("map/ChangeLog")));
    const std::string page = ReadFile(dir.file("map/index.html"));
    EXPECT_NE(page.find("layers: [{name: \"First\", deepest: 1}, {name: \"Last\", deepest: 1}]"), std::string::npos);
    EXPECT_NE(page.find("[0,0,0,300,40,0,0], [1,7,30,300,40,7,30]"), std::string::npos) << page;
}

}  // namespace
