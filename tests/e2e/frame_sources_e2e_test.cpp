// Frames from animated GIFs (and, below, videos) in whole runs: a file of
// many frames gives the same positions and pictures as its frames given as
// single files, frame numbers count frames across files, and a file damaged
// part-way gives the frames before the damage with a message naming the
// file and the frame.
#include <gd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::RunFramefuse;
using testsupport::RunScenegen;
using testsupport::TempDir;

// A scene of `frames` 64x48 frames; its PNG file names in order.
std::vector<std::string> Scene(const TempDir& dir, unsigned frames, const char* path = "mixed") {
    const auto run = RunScenegen({"--out", dir.path(), "--frames", std::to_string(frames), "--width", "64",
                                  "--height", "48", "--seed", "5", "--path", path});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> files;
    for (unsigned i = 0; i < frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%04u.png", i);
        files.push_back(dir.file(name));
    }
    return files;
}

gdImagePtr LoadPalettePng(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    gdImagePtr im = gdImageCreateFromPng(f);
    std::fclose(f);
    gdImageTrueColorToPalette(im, 0, 256);
    return im;
}

// The frames as one animated GIF (each with its own table, disposal none,
// full frames) and each as a single GIF file; returns the single files.
std::vector<std::string> WriteGifs(const std::vector<std::string>& pngs, const std::string& animation) {
    std::vector<std::string> singles;
    FILE* out = std::fopen(animation.c_str(), "wb");
    for (size_t i = 0; i < pngs.size(); ++i) {
        gdImagePtr im = LoadPalettePng(pngs[i]);
        if (i == 0) gdImageGifAnimBegin(im, out, 0, 0);
        gdImageGifAnimAdd(im, out, 1, 0, 0, 4, gdDisposalNone, nullptr);
        singles.push_back(pngs[i] + ".gif");
        FILE* single = std::fopen(singles.back().c_str(), "wb");
        gdImageGif(im, single);
        std::fclose(single);
        gdImageDestroy(im);
    }
    gdImageGifAnimEnd(out);
    std::fclose(out);
    return singles;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& files) {
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

void ExpectSamePicture(const std::string& a, const std::string& b) {
    const testsupport::Picture pa = testsupport::ReadImage(a), pb = testsupport::ReadImage(b);
    ASSERT_TRUE(pa.ok && pb.ok) << a << " " << b;
    EXPECT_EQ(pa.width, pb.width);
    EXPECT_EQ(pa.height, pb.height);
    EXPECT_TRUE(pa.words == pb.words) << a << " differs from " << b;
}

TEST(AnimatedGif, GivesThePositionsAndPicturesOfItsFramesAsSingleFiles) {
    TempDir dir;
    const std::vector<std::string> pngs = Scene(dir, 24);
    const std::vector<std::string> singles = WriteGifs(pngs, dir.file("scene.gif"));
    const auto one = RunFramefuse(With({"-o", dir.file("one-%2$s.%3$s")}, {dir.file("scene.gif")}));
    const auto many = RunFramefuse(With({"-o", dir.file("many-%2$s.%3$s")}, singles));
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(one.out, many.out);
    EXPECT_EQ(one.err.find("framefuse:"), std::string::npos) << one.err;
    ExpectSamePicture(dir.file("one-tile.png"), dir.file("many-tile.png"));
}

TEST(AnimatedGif, FrameNumbersCountFramesAcrossFiles) {
    // PNG, a GIF holding frames 1..10, PNGs again: numbered as the PNGs
    // alone are, forced motions and an animation's frames included.
    TempDir dir;
    const std::vector<std::string> pngs = Scene(dir, 16);
    const std::vector<std::string> middle(pngs.begin() + 1, pngs.begin() + 11);
    WriteGifs(middle, dir.file("middle.gif"));
    std::vector<std::string> mixed = {pngs[0], dir.file("middle.gif")};
    mixed.insert(mixed.end(), pngs.begin() + 11, pngs.end());
    std::vector<std::string> asPngs = {pngs[0]};
    for (const std::string& name : middle) asPngs.push_back(name + ".gif");
    asPngs.insert(asPngs.end(), pngs.begin() + 11, pngs.end());
    const std::vector<std::string> options = {"-p", "c,m", "--forcealign", "9-12=3,1", "--gif=never"};
    auto opts = [&](const char* prefix) {
        std::vector<std::string> args = options;
        args.push_back("-o");
        args.push_back(dir.file(std::string(prefix) + "-%2$s-%1$02u.%3$s"));
        return args;
    };
    const auto a = RunFramefuse(With(opts("a"), mixed));
    const auto b = RunFramefuse(With(opts("b"), asPngs));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("/*   15*/"), std::string::npos) << a.out;
    ExpectSamePicture(dir.file("a-MostUsed-00.png"), dir.file("b-MostUsed-00.png"));
    for (unsigned i : {0u, 5u, 10u, 15u}) {
        char number[16];
        std::snprintf(number, sizeof number, "%02u.png", i);
        ExpectSamePicture(dir.file(std::string("a-ChangeLog-") + number),
                          dir.file(std::string("b-ChangeLog-") + number));
    }
}

TEST(AnimatedGif, ADamagedLastFrameGivesTheFramesBeforeItAndTheRunGoesOn) {
    TempDir dir;
    const std::vector<std::string> pngs = Scene(dir, 8, "steady");
    WriteGifs(std::vector<std::string>(pngs.begin(), pngs.begin() + 5), dir.file("cut.gif"));
    std::string bytes = testsupport::ReadFile(dir.file("cut.gif"));
    testsupport::WriteFile(dir.file("cut.gif"), bytes.substr(0, bytes.size() - 40));
    const auto r = RunFramefuse({"-o", dir.file("%2$s.%3$s"), dir.file("cut.gif"), pngs[5]});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("framefuse: " + dir.file("cut.gif") +
                         " frame 4 is damaged (the file ends early), ignoring the rest of the file\n"),
              std::string::npos)
        << r.err;
    // Frames 0-3 from the GIF, then the PNG as frame 4.
    EXPECT_NE(r.out.find("/*    4*/"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("/*    5*/"), std::string::npos) << r.out;
}

}  // namespace
