// Whole runs with dithering: an animation dithered by position alone does
// not flicker, equal frames are still linked, temporal dithering changes the
// pattern from frame to frame, and the file kinds follow --gif and the
// palette size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::Picture;
using testsupport::ReadImage;
using testsupport::RunFramefuse;
using testsupport::TempDir;
using testsupport::WritePng;

constexpr unsigned W = 48, H = 32;

// A smooth colour field (needs dithering at 16 colours) with a small
// square that moves right by 3 pixels per frame; frames 3 and 4 are equal.
std::vector<uint32_t> Frame(unsigned f) {
    std::vector<uint32_t> words(W * H);
    const unsigned square = f < 4 ? f : 3;
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            uint32_t w = (x * 5) << 16 | (y * 7) << 8 | (128 + x - y);
            if (x >= 4 + 3 * square && x < 12 + 3 * square && y >= 10 && y < 18) w = 0xE0E020;
            words[y * W + x] = w;
        }
    return words;
}

std::string Name(const std::string& dir, const char* ext, unsigned i) {
    char name[64];
    std::snprintf(name, sizeof name, "/ChangeLog-%04u.%s", i, ext);
    return dir + name;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> WriteFrames(const TempDir& dir, unsigned n) {
    std::vector<std::string> args = {"--noalign", "-p", "c,a", "-Qd,16"};
    for (unsigned f = 0; f < n; ++f) {
        const std::string name = "f" + std::to_string(f) + ".png";
        WritePng(dir.file(name), Frame(f), W, H);
        args.push_back(name);
    }
    return args;
}

TEST(DitherRun, PositionalDitheringDoesNotFlicker) {
    TempDir dir;
    const unsigned n = 5;
    std::vector<std::string> args = WriteFrames(dir, n);
    const auto run = RunFramefuse(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Picture> out;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(ReadImage(Name(dir.path(), "gif", i)));
        ASSERT_TRUE(out.back().ok) << i << run.err;
        ASSERT_EQ(out.back().words.size(), W * H);
    }
    // The output is dithered: more than one colour inside a smooth area.
    std::set<uint32_t> colours(out[0].words.begin(), out[0].words.end());
    EXPECT_GT(colours.size(), 8u);
    EXPECT_LE(colours.size(), 16u);

    unsigned same = 0, changedSource = 0;
    for (unsigned i = 1; i < n; ++i) {
        const std::vector<uint32_t> a = Frame(i - 1), b = Frame(i);
        for (size_t p = 0; p < a.size(); ++p) {
            if (a[p] == b[p]) {
                ASSERT_EQ(out[i - 1].words[p], out[i].words[p]) << "frame " << i << " pixel " << p;
                ++same;
            } else {
                ++changedSource;
            }
        }
    }
    EXPECT_GT(same, 0u);
    EXPECT_GT(changedSource, 0u);
    // Frame 4 repeats frame 3 and is a link to its file.
    EXPECT_NE(run.err.find("->link (1536,1536)\n"), std::string::npos) << run.err;
    EXPECT_EQ(Inode(Name(dir.path(), "gif", 3)), Inode(Name(dir.path(), "gif", 4)));
    EXPECT_NE(Inode(Name(dir.path(), "gif", 2)), Inode(Name(dir.path(), "gif", 3)));
    // The still method is a PNG palette image.
    EXPECT_TRUE(ReadImage(dir.file("Average-0000.png")).ok);
}

TEST(DitherRun, TemporalDitheringChangesThePatternAndIsNeverLinked) {
    TempDir dir;
    const unsigned n = 5;
    std::vector<std::string> args = WriteFrames(dir, n);
    args.insert(args.begin(), {"--dm", "4x4x4"});
    const auto run = RunFramefuse(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("->link"), std::string::npos) << run.err;
    const Picture three = ReadImage(Name(dir.path(), "gif", 3));
    const Picture four = ReadImage(Name(dir.path(), "gif", 4));
    ASSERT_TRUE(three.ok && four.ok);
    EXPECT_NE(three.words, four.words);  // equal sources, different pattern
    EXPECT_NE(Inode(Name(dir.path(), "gif", 3)), Inode(Name(dir.path(), "gif", 4)));
}

TEST(DitherRun, FileKindsFollowGifModeAndPaletteSize) {
    TempDir dir;
    std::vector<uint32_t> field = Frame(0);
    WritePng(dir.file("in.png"), field, W, H);
    struct Case {
        std::vector<std::string> args;
        const char* file;
        bool paletteImage;
    } cases[] = {
        {{"-Qd,16"}, "tile-0000.png", true},
        {{"-Qm,300"}, "tile-0000.png", false},  // more than 256 colours: truecolour PNG
        {{"--gif=always", "-Qm,300"}, "tile-0000.gif", true},  // GIF keeps the 256 most used
        {{"--gif=never", "-p", "c", "-Qd,16"}, "tile-0000.png", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--noalign"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("in.png");
        const auto run = RunFramefuse(args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string bytes = testsupport::ReadFile(dir.file(c.file));
        ASSERT_GT(bytes.size(), 26u) << c.file << " " << c.args.back() << "\n" << run.err;
        if (bytes.compare(0, 4, "\x89PNG") == 0) {
            // IHDR colour type: 3 is a palette image, 2 or 6 truecolour.
            EXPECT_EQ(bytes[25] == 3, c.paletteImage) << c.args.back() << " type " << int(bytes[25]);
        } else {
            EXPECT_EQ(bytes.compare(0, 3, "GIF"), 0);
        }
        const Picture p = ReadImage(dir.file(c.file));
        ASSERT_TRUE(p.ok);
        EXPECT_LE(std::set<uint32_t>(p.words.begin(), p.words.end()).size(), c.paletteImage ? 256u : 300u);
        std::remove(dir.file(c.file).c_str());
    }
}

// Dithered animations are made several pictures at a time, a thread each:
// what is written must not depend on how many run at once, in numbered
// files (with links for the equal frames at the end) or in one file.
TEST(DitherRun, DitheredAnimationsDoNotDependOnTheThreadCount) {
    TempDir dir;
    const unsigned n = 11;  // more than a team of 3 or 8 makes at once
    std::vector<std::string> frames = WriteFrames(dir, n);
    frames.erase(frames.begin(), frames.begin() + 4);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* files;  // the name of file i, or the one file
        bool numbered;
        bool links;  // equal pictures give equal images
    } cases[] = {
        {"numbered gif", {"-p", "c", "-Qd,16", "-Dfloyd"}, "tile-%04u.gif", true, true},
        {"numbered png", {"-p", "c", "-Qd,16", "-Dfloyd", "-o", "f%04u.png"}, "f%04u.png", true, true},
        {"one gif", {"-p", "c", "-Qd,16", "-D", "floyd", "-o", "anim.gif"}, "anim.gif", false, false},
        {"ordered", {"-p", "c", "-Qd,256", "-Dkv"}, "tile-%04u.gif", true, true},
        {"ordered one gif", {"-p", "c", "-Qm,16", "-Dv2", "-o", "anim.gif"}, "anim.gif", false, false},
        {"ordered temporal", {"-p", "c", "-Qm,16", "-D", "kv", "--dm", "4x4x3"}, "tile-%04u.gif", true, false},
        {"positional then diffused", {"-p", "c", "-Qm,16", "-D", "kv,stucki"}, "tile-%04u.gif", true, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> files;
        for (unsigned i = 0; i < (c.numbered ? n : 1); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, c.files, i);
            files.push_back(name);
        }
        std::string firstErr;
        std::vector<std::string> firstBytes;
        for (const char* threads : {"1", "3", "8"}) {
            std::vector<std::string> args = {"OMP_NUM_THREADS=" + std::string(threads), FRAMEFUSE_BIN, "--noalign"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.insert(args.end(), frames.begin(), frames.end());
            const auto run = testsupport::Run("/usr/bin/env", args, dir.path());
            ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
            std::vector<std::string> bytes;
            for (const std::string& f : files) {
                bytes.push_back(testsupport::ReadFile(dir.file(f)));
                EXPECT_FALSE(bytes.back().empty()) << c.name << " " << f;
                std::remove(dir.file(f).c_str());
            }
            if (firstBytes.empty()) {
                firstErr = run.err;
                firstBytes = bytes;
                // The frames after the square stops are links to the one before.
                if (c.links) {
                    EXPECT_NE(run.err.find("->link"), std::string::npos) << c.name;
                }
                continue;
            }
            EXPECT_EQ(run.err, firstErr) << c.name << ", " << threads << " threads";
            EXPECT_TRUE(bytes == firstBytes) << c.name << ", " << threads << " threads";
        }
    }
}

}  // namespace
