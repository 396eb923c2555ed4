// Whole runs with --quantize: the counting and reduction messages, the
// colours of the written file, the GIF limit, fixed palettes, the --deltae
// formula and independence of the number of threads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::ReadImage;
using testsupport::RunFramefuse;
using testsupport::TempDir;
using testsupport::WritePng;

// A smooth 40x30 gradient of 1200 distinct opaque colours.
std::vector<uint32_t> Gradient() {
    std::vector<uint32_t> words;
    for (unsigned y = 0; y < 30; ++y)
        for (unsigned x = 0; x < 40; ++x) words.push_back((x * 6) << 16 | (y * 8) << 8 | ((x + y) * 3));
    return words;
}

std::set<uint32_t> Colours(const testsupport::Picture& p) { return {p.words.begin(), p.words.end()}; }

TEST(PaletteRun, ReducesTheWrittenPictureToTheRequestedColours) {
    TempDir dir;
    WritePng(dir.file("in.png"), Gradient(), 40, 30);
    // The octree drops whole branches of colours when it prunes, so its
    // output need not stay near every source colour.
    struct Case {
        const char* option;
        const char* line;
        bool closeToSource;
    } cases[] = {
        {"-Qm,16", "Median-cut-reduced to 16 colors (aimed for 16)\n", true},
        {"-Qd,16", "Diversity-reduced to 16 colors (aimed for 16)\n", true},
        {"-Qb,16", "Blend-diversity-reduced to 16 colors (aimed for 16)\n", true},
        {"-Qg,16", "Merging-reduced to 16 colors (aimed for 16)\n", true},
        {"-Qo,16", "Octree-reduced to ", false},
        {"-Qq,16", "NeuQuant-reduced to ", true},
        {"-Qk,16", "K-means-reduced to 16 colors (aimed for 16) in ", true},
    };
    for (const Case& c : cases) {
        // A 1x1 matrix and one colour per plan: each pixel its nearest
        // palette colour, so the reduction alone is measured, not the dither.
        const auto run = RunFramefuse({"--noalign", "--dm", "1x1", "--dc", "1", c.option, "in.png"}, dir.path());
        EXPECT_EQ(run.status, 0) << c.option;
        EXPECT_NE(run.err.find("Counting colors... (1 frames)\n\rFrame 1/1, 0 so far...\n1200 colors detected\n"),
                  std::string::npos)
            << c.option << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << c.option << run.err;
        const auto out = ReadImage(dir.file("tile-0000.png"));
        ASSERT_TRUE(out.ok) << c.option;
        const std::set<uint32_t> colours = Colours(out);
        EXPECT_LE(colours.size(), 16u) << c.option;
        EXPECT_GE(colours.size(), 8u) << c.option;
        // The reduced picture still looks like its source: every pixel near it.
        const std::vector<uint32_t> in = Gradient();
        long worst = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            long d = 0;
            for (int shift : {16, 8, 0}) {
                const long diff = long((in[i] >> shift) & 0xFF) - long((out.words[i] >> shift) & 0xFF);
                d += diff * diff;
            }
            worst = std::max(worst, d);
        }
        if (c.closeToSource) {
            EXPECT_LT(worst, 3 * 80 * 80) << c.option;
        }
    }
}

// Two 4x4 frames, red on the left and blue on the right, the second moved
// by (2,2): a 6x6 map whose top-right and bottom-left corners nobody saw.
// The uncovered word is no colour: it takes no palette entry (a red area
// once averaged with it into pink) and its pixels are transparent.
TEST(PaletteRun, UncoveredCornersAreNoColourAndStayTransparent) {
    TempDir dir;
    std::vector<uint32_t> frame;
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x) frame.push_back(x < 2 ? 0xFF0000u : 0x0000FFu);
    WritePng(dir.file("a.png"), frame, 4, 4);
    WritePng(dir.file("b.png"), frame, 4, 4);
    const auto uncovered = [](unsigned x, unsigned y) { return (x >= 4 && y < 2) || (x < 2 && y >= 4); };
    struct Case {
        std::vector<std::string> options;
        const char* count;  // the colours the count finds
    } cases[] = {
        {{"-Qm,2"}, "2 colors detected"},
        {{"-Qd,3"}, "2 colors detected"},
        {{"-Qm,2", "--gif"}, "2 colors detected"},
        {{"-Qm,2", "-Dfloyd"}, "2 colors detected"},
        {{"-Q00FF00,FF0000,0000FF"}, nullptr},
        // more colours than a palette image holds: truecolour
        {{"-Q7x7x7"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--noalign", "--forcealign", "1=2,2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"a.png", "b.png"});
        const auto run = RunFramefuse(args, dir.path());
        const std::string what = c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : "");
        ASSERT_EQ(run.status, 0) << what << run.err;
        if (c.count) {
            EXPECT_NE(run.err.find(c.count), std::string::npos) << what << run.err;
        }
        const bool gif = c.options.size() > 1 && c.options[1] == "--gif";
        const auto out = ReadImage(dir.file(gif ? "tile-0000.gif" : "tile-0000.png"));
        ASSERT_TRUE(out.ok) << what;
        ASSERT_EQ(out.width, 6u);
        for (unsigned y = 0; y < 6; ++y)
            for (unsigned x = 0; x < 6; ++x) {
                const uint32_t w = out.words[y * 6 + x];
                if (uncovered(x, y)) {
                    EXPECT_EQ(w >> 24, 127u) << what << " " << x << "," << y;
                } else {
                    // Where the frames overlap, red and blue were seen once
                    // each, and blue sorts first.
                    const uint32_t expected = (x < 2 || (x < 4 && y >= 4)) ? 0xFF0000u : 0x0000FFu;
                    EXPECT_EQ(w, expected) << what << " " << x << "," << y << std::hex << " " << w;
                }
            }
    }
}

// --padding on a palette image: the margins look as on a truecolour one.
TEST(PaletteRun, PaddingLooksAsWithoutAPalette) {
    TempDir dir;
    WritePng(dir.file("in.png"), std::vector<uint32_t>(12, 0xFF0000u), 4, 3);
    for (const char* palette : {"-Q00FF00,FF0000", "-Qm,4"}) {
        const auto plain = RunFramefuse({"--noalign", "--padding", "1,2,3,1", "-o", "plain.png", "in.png"}, dir.path());
        const auto reduced =
            RunFramefuse({"--noalign", "--padding", "1,2,3,1", palette, "-o", "reduced.png", "in.png"}, dir.path());
        ASSERT_EQ(plain.status, 0);
        ASSERT_EQ(reduced.status, 0) << palette;
        const auto a = ReadImage(dir.file("plain.png")), b = ReadImage(dir.file("reduced.png"));
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_EQ(a.width, 8u);
        EXPECT_EQ(a.words, b.words) << palette;
    }
}

TEST(PaletteRun, GifOutputUsesTheMostUsed256) {
    TempDir dir;
    WritePng(dir.file("in.png"), Gradient(), 40, 30);
    // PNG output keeps all 300 reduced colours (a truecolour image). A 1x1
    // matrix with one colour per plan writes each pixel as its nearest
    // palette colour.
    const auto png = RunFramefuse({"--noalign", "--dm", "1x1", "--dc", "1", "--gif=never", "-Qm,300", "in.png"},
                                  dir.path());
    EXPECT_EQ(png.status, 0) << png.err;
    EXPECT_NE(png.err.find("Median-cut-reduced to 300 colors (aimed for 300)\n"), std::string::npos) << png.err;
    const auto all = ReadImage(dir.file("tile-0000.png"));
    ASSERT_TRUE(all.ok);
    const std::set<uint32_t> reduced = Colours(all);
    EXPECT_GT(reduced.size(), 256u);
    EXPECT_LE(reduced.size(), 300u);

    // GIF output takes 256 of those colours, not a new reduction of its own.
    const auto gif = RunFramefuse({"--noalign", "--dm", "1x1", "--dc", "1", "--gif=always", "-Qm,300", "in.png"},
                                  dir.path());
    EXPECT_EQ(gif.status, 0) << gif.err;
    const auto out = ReadImage(dir.file("tile-0000.gif"));
    ASSERT_TRUE(out.ok);
    const std::set<uint32_t> used = Colours(out);
    EXPECT_LE(used.size(), 256u);
    EXPECT_GT(used.size(), 200u);
    for (uint32_t c : used) EXPECT_EQ(reduced.count(c), 1u) << std::hex << c;
}

TEST(PaletteRun, AFixedPaletteFirstIsUsedWithoutCounting) {
    TempDir dir;
    WritePng(dir.file("in.png"), Gradient(), 40, 30);
    const auto run = RunFramefuse({"--noalign", "-Q2x2x2", "in.png"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find("Counting colors"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Added a fixed palette of 8 colors, now has 8 colors\n"), std::string::npos) << run.err;
    const auto out = ReadImage(dir.file("tile-0000.png"));
    ASSERT_TRUE(out.ok);
    for (uint32_t c : Colours(out)) {
        for (int shift : {16, 8, 0}) {
            const uint32_t v = (c >> shift) & 0xFF;
            EXPECT_TRUE(v == 0 || v == 255) << std::hex << c;
        }
    }
}

TEST(PaletteRun, ABrokenDeltaEFormulaFallsBackToRgb) {
    TempDir dir;
    WritePng(dir.file("in.png"), Gradient(), 40, 30);
    const auto broken = RunFramefuse({"--noalign", "--deltae=(L1-L2)^2 +", "-Qd,8", "in.png"}, dir.path());
    EXPECT_EQ(broken.status, 0);
    EXPECT_EQ(broken.err.rfind("Parse error (Syntax error) in color difference formula:\n(L1-L2)^2 +\n           ^\n", 0),
              0u)
        << broken.err;
    const auto brokenOut = ReadImage(dir.file("tile-0000.png"));
    const auto rgb = RunFramefuse({"--noalign", "--deltae=rgb", "-Qd,8", "in.png"}, dir.path());
    const auto rgbOut = ReadImage(dir.file("tile-0000.png"));
    ASSERT_TRUE(brokenOut.ok && rgbOut.ok);
    EXPECT_EQ(brokenOut.words, rgbOut.words);

    // A formula that parses is used: this one only looks at lightness, so
    // the picks differ from the RGB ones.
    const auto formula = RunFramefuse({"--noalign", "--deltae=(L1-L2)^2", "-Qd,8", "in.png"}, dir.path());
    EXPECT_EQ(formula.err.find("Parse error"), std::string::npos) << formula.err;
    const auto formulaOut = ReadImage(dir.file("tile-0000.png"));
    ASSERT_TRUE(formulaOut.ok);
    EXPECT_NE(formulaOut.words, rgbOut.words);
}

TEST(PaletteRun, NeuQuantDoesNotDependOnTheThreadCount) {
    // Aligned frames: the aligner draws from the same generator before
    // NeuQuant shuffles, so both must be independent of the thread count.
    TempDir dir;
    ASSERT_EQ(testsupport::RunScenegen({"--out", dir.path(), "--frames", "6", "--width", "96", "--height", "64",
                                        "--seed", "5", "--path", "mixed"})
                  .status,
              0);
    std::vector<std::vector<uint32_t>> results;
    for (const char* threads : {"1", "3", "8"}) {
        std::vector<std::string> args = {"OMP_NUM_THREADS=" + std::string(threads), FRAMEFUSE_BIN, "-Qq,24"};
        for (int i = 0; i < 6; ++i) args.push_back("frame000" + std::to_string(i) + ".png");
        const auto run = testsupport::Run("/usr/bin/env", args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const auto out = ReadImage(dir.file("tile-0000.png"));
        ASSERT_TRUE(out.ok);
        results.push_back(out.words);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

}  // namespace
