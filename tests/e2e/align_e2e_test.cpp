// Whole runs on generated scrolling scenes: every frame's position line must
// match where the scene generator's camera really was.
#include <gd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::RunFramefuse;
using testsupport::RunScenegen;
using testsupport::TempDir;

struct Position {
    int x = 0, y = 0;
    bool operator==(const Position& o) const { return x == o.x && y == o.y; }
};

struct Scene {
    std::vector<Position> camera;  // world position of each frame's top-left corner
    std::vector<Position> motion;  // against the previous frame
    std::vector<bool> noDetail;    // frames that show nothing that places them
    std::string statusbar;         // "x,y,w,h", when the scene has one
    std::vector<std::string> files;
};

Scene Generate(const TempDir& dir, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--out", dir.path(), "--width", "320", "--height", "240"};
    args.insert(args.end(), options.begin(), options.end());
    const auto run = RunScenegen(args);
    EXPECT_EQ(run.status, 0) << run.err;
    Scene scene;
    const testsupport::Truth truth = testsupport::ParseTruth(testsupport::ReadFile(dir.file("truth.txt")));
    if (truth.hasBar) scene.statusbar = truth.barText;
    for (const testsupport::TruthLine& line : truth.lines) {
        scene.camera.push_back({line.x, line.y});
        scene.motion.push_back({line.dx, line.dy});
        scene.noDetail.push_back(line.noDetail);
        char name[32];
        std::snprintf(name, sizeof name, "frame%04d.png", line.index);
        scene.files.push_back(dir.file(name));
    }
    return scene;
}

// The position lines of a run, "/*%5u*/ %d,%d,".
std::vector<Position> Positions(const std::string& out) {
    std::vector<Position> positions;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        unsigned n;
        Position p;
        if (std::sscanf(line.c_str(), "/*%5u*/ %d,%d,", &n, &p.x, &p.y) == 3) positions.push_back(p);
    }
    return positions;
}

// Position lines are relative to the top-left corner of all frames placed
// so far. A frame that shows nothing that places it stays where the last
// one was, whatever the camera did: its line is not judged (left out of
// `judged`) and its camera position not counted towards the corner.
std::vector<Position> Expected(const Scene& scene, std::vector<bool>* judged = nullptr) {
    std::vector<Position> expected;
    Position corner = scene.camera.empty() ? Position{} : scene.camera[0];
    if (judged) judged->clear();
    for (size_t i = 0; i < scene.camera.size(); ++i) {
        const Position& c = scene.camera[i];
        const bool skip = i > 0 && scene.noDetail[i];
        if (judged) judged->push_back(!skip);
        if (!skip) {
            corner.x = std::min(corner.x, c.x);
            corner.y = std::min(corner.y, c.y);
        }
        expected.push_back({c.x - corner.x, c.y - corner.y});
    }
    return expected;
}

// Frames whose position line is wrong, as "index (got) (want)" text; frames
// that `judged` marks false are not looked at.
std::string Misplaced(const std::vector<Position>& got, const std::vector<Position>& want,
                      const std::vector<bool>& judged = {}) {
    std::string text;
    for (size_t i = 0; i < want.size(); ++i) {
        if (i < judged.size() && !judged[i]) continue;
        if (i < got.size() && got[i] == want[i]) continue;
        text += std::to_string(i) + " (" + (i < got.size() ? std::to_string(got[i].x) + "," + std::to_string(got[i].y) : "none") +
                ") want (" + std::to_string(want[i].x) + "," + std::to_string(want[i].y) + ")\n";
    }
    return text;
}

int LargestStep(const Scene& scene) {
    int largest = 0;
    for (const Position& m : scene.motion) largest = std::max({largest, std::abs(m.x), std::abs(m.y)});
    return largest;
}

struct AccuracyCase {
    const char* name;
    std::vector<std::string> scene;    // scenegen options
    std::vector<std::string> options;  // framefuse options; "MASK" becomes --mask with the status bar
    int largestStepAtLeast;            // the scene must really contain steps this large
};

// Runs framefuse on the scene in `cwd` and expects every position line
// where the camera was; "MASK" in `options` becomes --mask with the status
// bar.
void ExpectEveryFrameInPlace(const Scene& scene, const std::vector<std::string>& options, const std::string& cwd) {
    std::vector<std::string> args;
    for (const std::string& o : options) {
        if (o == "MASK") {
            ASSERT_FALSE(scene.statusbar.empty());
            args.push_back("--mask");
            args.push_back(scene.statusbar);
        } else {
            args.push_back(o);
        }
    }
    args.insert(args.end(), scene.files.begin(), scene.files.end());
    const auto run = RunFramefuse(args, cwd);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto got = Positions(run.out);
    EXPECT_EQ(got.size(), scene.files.size());
    std::vector<bool> judged;
    const std::vector<Position> want = Expected(scene, &judged);
    EXPECT_EQ(Misplaced(got, want, judged), "") << (options.empty() ? "" : options.back());
}

// Generates the case's scene and expects every frame in place with the
// case's options, and, when asked, with --nofastalign added too.
void ExpectCaseInPlace(const AccuracyCase& c, bool alsoCanvasOnly = true) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Scene scene = Generate(dir, c.scene);
    ASSERT_FALSE(scene.files.empty());
    ASSERT_GE(LargestStep(scene), c.largestStepAtLeast);
    ExpectEveryFrameInPlace(scene, c.options, dir.path());
    if (!alsoCanvasOnly) return;
    std::vector<std::string> canvasOnly = c.options;
    canvasOnly.push_back("--nofastalign");
    ExpectEveryFrameInPlace(scene, canvasOnly, dir.path());
}

TEST(AlignRun, EveryFrameLandsWhereTheCameraWas) {
    const AccuracyCase cases[] = {
        {"steady scrolling", {"--frames", "80", "--seed", "11", "--path", "steady"}, {}, 1},
        {"jumps beyond the quick window", {"--frames", "80", "--seed", "12", "--path", "jumps"}, {}, 40},
        {"back over seen ground", {"--frames", "80", "--seed", "13", "--path", "back"}, {}, 1},
        {"masked status bar", {"--frames", "80", "--seed", "14", "--path", "mixed", "--statusbar"}, {"MASK"}, 1},
        {"moving sprites", {"--frames", "80", "--seed", "15", "--path", "mixed", "--sprites", "12"}, {}, 1},
        {"large flat areas", {"--frames", "80", "--seed", "16", "--path", "mixed", "--flat"}, {}, 1},
        {"transparent holes", {"--frames", "80", "--seed", "17", "--path", "mixed", "--transparent"}, {}, 1},
        {"canvas only, mixed", {"--frames", "60", "--seed", "18", "--path", "mixed", "--sprites", "6"},
         {"--nofastalign"}, 1},
        {"canvas only, jumps", {"--frames", "60", "--seed", "19", "--path", "jumps", "--flat"}, {"--nofastalign"}, 40},
        {"finer sample grid", {"--frames", "60", "--seed", "22", "--path", "jumps"}, {"--refscale", "8,8"}, 40},
        {"motion range that admits the scene", {"--frames", "60", "--seed", "23", "--path", "mixed"},
         {"--mvrange", "-90,-90,90,90"}, 1},
        {"everything at once",
         {"--frames", "80", "--seed", "20", "--path", "mixed", "--statusbar", "--sprites", "8", "--flat",
          "--transparent"},
         {"MASK"},
         1},
    };
    // The table names its --nofastalign cases itself.
    for (const AccuracyCase& c : cases) ExpectCaseInPlace(c, false);
}

// The scene kinds on which an aligner alone is confidently wrong: flat
// colour over most of the frame with a masked status bar (the margin and
// the flat pixels agree with a motion near the window's corner), 32-pixel
// tiles that repeat under jumps of 40-80 pixels (an alias 32 pixels from
// the true jump), and big sprites over a camera that stands still (the
// aligner follows the sprites). Both with and without the quick aligner.
TEST(AlignRun, ScenesThatFoolTheAlignersAreStillPlacedExactly) {
    const AccuracyCase cases[] = {
        {"flat colour with a masked bar",
         {"--frames", "100", "--seed", "31", "--path", "mixed", "--sparse", "--statusbar", "--barrows", "30"},
         {"MASK"},
         1},
        {"repeated tiles and jumps", {"--frames", "100", "--seed", "32", "--path", "jumps", "--tiles32"}, {}, 40},
        {"big sprites over a standing camera",
         {"--frames", "100", "--seed", "34", "--path", "still", "--sprites", "10", "--spritesize", "32-64"},
         {},
         1},
        {"a flock of big sprites over flat colour",
         {"--frames", "100", "--seed", "38", "--path", "still", "--sprites", "10", "--spritesize", "32-64",
          "--sparse", "--flock"},
         {},
         1},
        // A steady scroll through frames of flat sky (their own lines are
        // not judged), then ground the canvas never held enters above the
        // bar: the camera kept its motion.
        {"a steady scroll through frames without detail",
         {"--frames", "110", "--seed", "71", "--path", "cross", "--gap", "222", "--statusbar", "--barbottom",
          "--barrows", "30"},
         {"MASK"},
         1},
        // Big sprites over flat colour, one walking with the camera; at
        // times the background's only detail enters at the frame's edge.
        {"a sprite walking with the camera",
         {"--frames", "140", "--seed", "72", "--path", "still", "--sparse", "--sprites", "8", "--spritesize",
          "32-96", "--companion"},
         {},
         1},
        // Two tiles in a checkerboard: every alias 64 px (or 32 diagonally)
        // away agrees but on the few unique objects.
        {"a checkerboard of two tiles and jumps", {"--frames", "60", "--seed", "73", "--path", "jumps", "--checker"},
         {},
         40},
        // Frames of 64x48 that jump beyond the quick window onto ground the
        // canvas holds only in a corner of the frame (frame 124) or along
        // its sides (frame 302): the canvas alignment, one feature per
        // 32x32 cell, has none there to propose the jump.
        {"small frames jumping onto the edge of seen ground",
         {"--frames", "320", "--width", "64", "--height", "48", "--seed", "3", "--sprites", "2"},
         {},
         40},
    };
    for (const AccuracyCase& c : cases) ExpectCaseInPlace(c);
}

// Frames that show nothing of the world (fully transparent, transparent
// but for four pixels, all black, one flat colour, a fade to black over
// three frames) stay where the last frame was, and the frame after them is
// placed by the frames that showed the world: the map is not doubled or
// widened. The camera of the scene stands still over them.
TEST(AlignRun, FramesWithoutDetailStayWhereTheLastFrameWas) {
    TempDir dir;
    const Scene scene = Generate(dir, {"--frames", "60", "--seed", "36", "--path", "steady", "--blank",
                                       "transparent@5,black@12,colour@20,few@28,fade@36,transparent@50,"
                                       "transparent@51"});
    ASSERT_EQ(scene.files.size(), 60u);
    for (const int blank : {5, 12, 20, 28, 36, 37, 38, 50, 51})
        EXPECT_TRUE(scene.motion[blank] == Position{}) << "the camera moves over blank frame " << blank;
    ExpectEveryFrameInPlace(scene, {}, dir.path());
    ExpectEveryFrameInPlace(scene, {"--nofastalign"}, dir.path());
}

// Levels of real game art that Debian ships (freedroid-data's ship decks,
// pingus-data's levels), cut along camera paths. Skipped where the data
// packages are not installed (tools/setup.sh installs them).
TEST(AlignRun, RealGameArtIsPlacedExactly) {
    const std::string freedroid = "/usr/share/games/freedroid";
    const std::string pingus = "/usr/share/games/pingus/data";
    if (!testsupport::FileExists(freedroid + "/map/Paradroid.maps") ||
        !testsupport::FileExists(pingus + "/levels/desert/desert3.pingus"))
        GTEST_SKIP() << "freedroid-data and pingus-data are not installed";
    TempDir art;
    struct World {
        const char* name;
        std::vector<std::string> artworld;
    };
    const World worlds[] = {
        {"deck3.png",
         {"deck", "--maps", freedroid + "/map/Paradroid.maps", "--blocks",
          freedroid + "/graphics/classic_theme/map_blocks.png", "--level", "3"}},
        {"deck0.png",
         {"deck", "--maps", freedroid + "/map/Paradroid.maps", "--blocks",
          freedroid + "/graphics/classic_theme/map_blocks.png", "--level", "0"}},
        {"desert3.png", {"level", "--level", pingus + "/levels/desert/desert3.pingus", "--data", pingus}},
    };
    for (const World& w : worlds) {
        std::vector<std::string> args = w.artworld;
        args.push_back("--out");
        args.push_back(art.file(w.name));
        const auto run = testsupport::Run(ARTWORLD_BIN, args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const AccuracyCase cases[] = {
        // A corridor that repeats every 64 pixels, with sprites.
        {"deck, wandering", {"--frames", "120", "--seed", "43", "--path", "mixed", "--world-image", art.file("deck3.png")},
         {}, 1},
        {"deck, jumps", {"--frames", "80", "--seed", "53", "--path", "jumps", "--world-image", art.file("deck3.png")},
         {}, 40},
        {"deck, a flock over a standing camera",
         {"--frames", "120", "--seed", "58", "--path", "still", "--world-image", art.file("deck3.png"), "--sprites",
          "8", "--spritesize", "32-64", "--flock"},
         {},
         1},
        // Down through a band of flat floor, where a frame shows only a
        // straight wall: it fits anywhere along it, and the camera kept
        // moving as it did.
        {"deck, down through its flat floor",
         {"--frames", "80", "--seed", "74", "--path", "cross", "--world-image", art.file("deck0.png"), "--gap",
          "222"},
         {},
         1},
        // The same with a masked bar at the bottom: after the band, new floor
        // enters just above the bar, where the canvas holds little yet, and
        // the camera's steady motion is the one the canvas cannot refute.
        {"deck, down through its flat floor to a bar",
         {"--frames", "100", "--seed", "303", "--path", "cross", "--world-image", art.file("deck0.png"), "--gap",
          "222", "--statusbar", "--barbottom", "--barrows", "30"},
         {"MASK"},
         1},
        // Sky over most of the frame, a lone spire, a masked bar.
        {"desert, wandering",
         {"--frames", "200", "--seed", "63", "--path", "mixed", "--world-image", art.file("desert3.png"),
          "--statusbar", "--barrows", "30"},
         {"MASK"},
         1},
    };
    for (const AccuracyCase& c : cases) ExpectCaseInPlace(c);
}

// The hard kinds cut from real art: a crystal cave of pingus-data crossed
// through a band of its dark backdrop, and grass and dirt, or cave floor and
// desert road, of wesnoth-1.16-data in a checkerboard strewn with its small
// items.
TEST(AlignRun, HardScenesOfRealArtArePlacedExactly) {
    const std::string pingus = "/usr/share/games/pingus/data";
    const std::string wesnoth = "/usr/share/games/wesnoth/1.16/data/core/images";
    if (!testsupport::FileExists(pingus + "/levels/crystal/cave-crystal1-mw.pingus") ||
        !testsupport::FileExists(wesnoth + "/terrain/grass/green.png"))
        GTEST_SKIP() << "pingus-data and wesnoth-1.16-data are not installed";
    TempDir art;
    const std::string items = wesnoth + "/items/";
    const std::vector<std::string> worlds[] = {
        {"level", "--level", pingus + "/levels/crystal/cave-crystal1-mw.pingus", "--data", pingus, "--out",
         art.file("cave.png")},
        {"checker", "--tiles", wesnoth + "/terrain/grass/green.png," + wesnoth + "/terrain/flat/dirt-dark.png",
         "--objects", items + "anvil.png," + items + "barrel.png," + items + "bomb.png," + items + "bones.png",
         "--out", art.file("checker.png")},
        {"checker", "--tiles", wesnoth + "/terrain/cave/floor.png," + wesnoth + "/terrain/flat/desert-road.png",
         "--objects",
         items + "anvil.png," + items + "barrel.png," + items + "bomb.png," + items + "bones.png," + items +
             "book1.png," + items + "ball-blue.png," + items + "altar.png",
         "--out", art.file("cave-road.png")},
    };
    for (const auto& args : worlds) {
        const auto run = testsupport::Run(ARTWORLD_BIN, args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const AccuracyCase cases[] = {
        {"cave, a steady scroll through its dark",
         {"--frames", "120", "--seed", "74", "--path", "cross", "--world-image", art.file("cave.png"), "--gap", "222",
          "--statusbar", "--barbottom", "--barrows", "30"},
         {"MASK"},
         1},
        {"checkerboard, jumps",
         {"--frames", "60", "--seed", "76", "--path", "jumps", "--world-image", art.file("checker.png")},
         {},
         40},
        // After a jump, an alias of the scroll lies nearer the jump than the
        // scroll itself; it puts most of the frame on ground never seen.
        {"cave floor and road, jumps, a bar at the bottom",
         {"--frames", "110", "--seed", "94", "--path", "jumps", "--world-image", art.file("cave-road.png"),
          "--statusbar", "--barbottom", "--barrows", "30"},
         {"MASK"},
         40},
        // A jump whose alias nearer the last motion is told apart only by
        // the corner of an object in one cell.
        {"cave floor and road, a jump to an object's corner",
         {"--frames", "90", "--seed", "91", "--path", "jumps", "--world-image", art.file("cave-road.png"),
          "--statusbar", "--barbottom", "--barrows", "30"},
         {"MASK"},
         40},
    };
    for (const AccuracyCase& c : cases) ExpectCaseInPlace(c);
}

// A range of 0,0,0,0 admits only standing still; at verbosity 3 the quick
// aligner's score report appears for every frame it compares (all but the
// first), and never with --nofastalign.
TEST(AlignRun, MotionRangeAndScoreReportReachTheAligners) {
    TempDir dir;
    const Scene scene = Generate(dir, {"--frames", "12", "--seed", "24", "--path", "steady"});
    struct Case {
        std::vector<std::string> options;
        size_t reports;
        bool standing;
    };
    const Case cases[] = {
        {{"--mvrange", "0,0,0,0"}, 0, true},
        {{"-v", "-v", "-v"}, 11, false},
        {{"-v", "-v", "-v", "--nofastalign"}, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), scene.files.begin(), scene.files.end());
        const auto run = RunFramefuse(args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        size_t reports = 0;
        for (size_t at = run.err.find("\nMax: "); at != std::string::npos; at = run.err.find("\nMax: ", at + 1)) ++reports;
        EXPECT_EQ(reports, c.reports) << c.options.back();
        const auto got = Positions(run.out);
        ASSERT_EQ(got.size(), scene.files.size());
        if (c.standing)
            for (const Position& p : got) EXPECT_TRUE(p == Position{}) << p.x << "," << p.y;
        else
            EXPECT_EQ(Misplaced(got, Expected(scene)), "");
    }
}

// The same runs on one thread and on all of them: identical position lines
// and identical output files, with and without the quick aligner.
TEST(AlignRun, ResultsDoNotDependOnTheThreadCount) {
    TempDir dir;
    const Scene scene = Generate(dir, {"--frames", "50", "--seed", "21", "--path", "mixed", "--flat", "--sprites", "10"});
    const std::vector<std::string> modes[] = {{}, {"--nofastalign"}};
    for (size_t mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode == 0 ? "quick aligner first" : "canvas only");
        std::string out[2];
        std::vector<std::string> files[2];
        for (int pass = 0; pass < 2; ++pass) {
            const std::string sub = dir.file("run" + std::to_string(mode) + std::to_string(pass));
            std::filesystem::create_directory(sub);
            std::vector<std::string> args = modes[mode];
            args.insert(args.end(), scene.files.begin(), scene.files.end());
            if (pass == 0) setenv("OMP_NUM_THREADS", "1", 1);
            const auto run = RunFramefuse(args, sub);
            if (pass == 0) unsetenv("OMP_NUM_THREADS");
            ASSERT_EQ(run.status, 0) << run.err;
            out[pass] = run.out;
            for (const auto& entry : std::filesystem::directory_iterator(sub))
                files[pass].push_back(entry.path().filename().string() + ":" +
                                      testsupport::ReadFile(entry.path().string()));
            std::sort(files[pass].begin(), files[pass].end());
        }
        EXPECT_EQ(Positions(out[0]).size(), scene.files.size());
        EXPECT_EQ(out[0], out[1]);
        EXPECT_FALSE(files[0].empty());
        EXPECT_TRUE(files[0] == files[1]);
    }
}

// Re-encodes frame `file` as a JPEG of the given quality under a new name
// (gd encodes with 4:2:0 chroma); returns that name. With `backToPng` the
// JPEG is decoded again and stored over the PNG, as frames taken from a
// video are: lossy pictures in a lossless file.
std::string SaveAsJpeg(const std::string& file, int quality, bool backToPng = false) {
    FILE* in = std::fopen(file.c_str(), "rb");
    EXPECT_NE(in, nullptr) << file;
    if (!in) return file;
    gdImagePtr image = gdImageCreateFromPng(in);
    std::fclose(in);
    EXPECT_NE(image, nullptr) << file;
    if (!image) return file;
    int size = 0;
    void* data = gdImageJpegPtr(image, &size, quality);
    gdImageDestroy(image);
    const std::string name = file.substr(0, file.size() - 4) + ".jpg";
    if (backToPng) {
        gdImagePtr decoded = gdImageCreateFromJpegPtr(size, data);
        gdFree(data);
        EXPECT_NE(decoded, nullptr) << file;
        if (!decoded) return file;
        data = gdImagePngPtr(decoded, &size);
        gdImageDestroy(decoded);
        std::ofstream(file, std::ios::binary).write(static_cast<const char*>(data), size);
        gdFree(data);
        return file;
    }
    std::ofstream(name, std::ios::binary).write(static_cast<const char*>(data), size);
    gdFree(data);
    return name;
}

// Frames saved as JPEG agree with nothing exactly; they must still land
// exactly where the camera was, alone or mixed with PNG frames.
TEST(AlignRun, LossyFramesLandWhereTheCameraWas) {
    struct Case {
        const char* name;
        std::vector<std::string> scene;
        int quality;
        // Frames first, first + every, ... up to last become JPEG.
        unsigned jpegFirst, jpegEvery, jpegLast;
        std::vector<std::string> options;
        bool backToPng = false;  // stored as PNG again, as frames of a video
    };
    const Case cases[] = {
        {"jumps at quality 75", {"--frames", "40", "--seed", "31", "--path", "jumps"}, 75, 0, 1, 99, {}},
        {"sprites at quality 95", {"--frames", "40", "--seed", "32", "--path", "mixed", "--sprites", "8"}, 95, 0, 1, 99,
         {}},
        {"every third frame JPEG", {"--frames", "40", "--seed", "33", "--path", "mixed"}, 85, 0, 3, 99, {}},
        {"PNG frames, then JPEG ones", {"--frames", "40", "--seed", "34", "--path", "mixed"}, 90, 20, 1, 99, {}},
        {"one JPEG among PNG frames", {"--frames", "40", "--seed", "38", "--path", "jumps"}, 85, 17, 1, 17, {}},
        {"canvas only", {"--frames", "30", "--seed", "35", "--path", "mixed"}, 80, 0, 1, 99, {"--nofastalign"}},
        {"video frames stored as PNG", {"--frames", "40", "--seed", "37", "--path", "jumps"}, 80, 0, 1, 99, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Scene scene = Generate(dir, c.scene);
        ASSERT_FALSE(scene.files.empty());
        for (size_t i = 0; i < scene.files.size(); ++i) {
            const bool jpeg = i >= c.jpegFirst && i <= c.jpegLast && (i - c.jpegFirst) % c.jpegEvery == 0;
            if (jpeg) scene.files[i] = SaveAsJpeg(scene.files[i], c.quality, c.backToPng);
        }
        std::vector<std::string> args = c.options;
        args.insert(args.end(), scene.files.begin(), scene.files.end());
        const auto run = RunFramefuse(args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Misplaced(Positions(run.out), Expected(scene)), "");
    }
}

// A JPEG run on one thread and on all of them: the same position lines and
// the same map.
TEST(AlignRun, LossyResultsDoNotDependOnTheThreadCount) {
    TempDir dir;
    Scene scene = Generate(dir, {"--frames", "30", "--seed", "36", "--path", "jumps", "--sprites", "6"});
    for (std::string& f : scene.files) f = SaveAsJpeg(f, 80);
    std::string out[2], map[2];
    for (int pass = 0; pass < 2; ++pass) {
        const std::string sub = dir.file("run" + std::to_string(pass));
        std::filesystem::create_directory(sub);
        std::vector<std::string> args = {"-p", "a"};
        args.insert(args.end(), scene.files.begin(), scene.files.end());
        if (pass == 0) setenv("OMP_NUM_THREADS", "1", 1);
        const auto run = RunFramefuse(args, sub);
        if (pass == 0) unsetenv("OMP_NUM_THREADS");
        ASSERT_EQ(run.status, 0) << run.err;
        out[pass] = run.out;
        map[pass] = testsupport::ReadFile(sub + "/tile-0000.png");
    }
    EXPECT_EQ(Misplaced(Positions(out[0]), Expected(scene)), "");
    EXPECT_EQ(out[0], out[1]);
    EXPECT_FALSE(map[0].empty());
    EXPECT_TRUE(map[0] == map[1]);
}

}  // namespace
