// Whole runs that write one animated file per animated method: every frame
// of the decoded file equals the numbered picture of the same frame that
// the same run writes with a frame number in its pattern.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::Animation;
using testsupport::RunFramefuse;
using testsupport::RunScenegen;
using testsupport::Shown;
using testsupport::TempDir;

// The frames a player shows, one per numbered picture: a frame that stays
// on for k times the delay stands for k equal pictures in a row.
std::vector<std::vector<uint32_t>> Played(const Animation& a, unsigned delay) {
    std::vector<std::vector<uint32_t>> played;
    for (const Animation::Frame& f : a.frames) {
        EXPECT_EQ(f.delay % delay, 0u) << "delay " << f.delay;
        for (unsigned k = 0; k < f.delay / delay; ++k) played.push_back(f.words);
    }
    return played;
}

std::vector<uint32_t> ShownWords(std::vector<uint32_t> words) {
    for (uint32_t& w : words) w = Shown(w);
    return words;
}

// The numbered pictures n-0000.<ext> ... as a viewer shows them.
std::vector<std::vector<uint32_t>> Numbered(const std::string& dir, const std::string& ext, unsigned* width) {
    std::vector<std::vector<uint32_t>> pictures;
    for (unsigned i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/n-%04u.%s", i, ext.c_str());
        if (!testsupport::FileExists(dir + name)) break;
        const testsupport::Picture p = testsupport::ReadImage(dir + name);
        EXPECT_TRUE(p.ok) << name;
        *width = p.width;
        pictures.push_back(ShownWords(p.words));
    }
    return pictures;
}

class AnimatedFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scenes = new TempDir;
        const std::vector<std::string> common = {"--frames", "24", "--width", "80", "--height", "60", "--seed", "11"};
        // A world of thousands of colours: every frame has more than a GIF
        // palette holds, and gd reduces each one its own way.
        std::vector<uint32_t> rich(320 * 240);
        for (unsigned y = 0; y < 240; ++y)
            for (unsigned x = 0; x < 320; ++x) rich[y * 320 + x] = (x * 255 / 319) << 16 | (y * 255 / 239) << 8 | ((x ^ y) & 0xFF);
        testsupport::WritePng(scenes->file("rich.png"), rich, 320, 240);
        for (const auto& [name, extra] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"sprites", {"--path", "mixed", "--sprites", "3"}},
                 {"holes", {"--path", "mixed", "--transparent", "--sprites", "2"}},
                 {"rich", {"--world-image", scenes->file("rich.png"), "--path", "steady", "--sprites", "3"}}}) {
            std::vector<std::string> args = {"--out", scenes->file(name)};
            args.insert(args.end(), common.begin(), common.end());
            args.insert(args.end(), extra.begin(), extra.end());
            ASSERT_EQ(RunScenegen(args).status, 0);
        }
    }
    static void TearDownTestSuite() {
        delete scenes;
        scenes = nullptr;
    }
    static std::vector<std::string> Frames(const std::string& scene) {
        std::vector<std::string> files;
        for (unsigned i = 0; i < 24; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame%04u.png", i);
            files.push_back(scenes->file(scene) + name);
        }
        return files;
    }
    static TempDir* scenes;
};
TempDir* AnimatedFiles::scenes = nullptr;

struct Case {
    const char* name;
    const char* scene;
    std::vector<std::string> args;
    const char* animated;  // the animated file's name; its numbered twins are n-%04u.<numbered>
    const char* numbered;
    bool oneTable;  // every GIF frame uses the global colour table
};

TEST_F(AnimatedFiles, EveryFrameEqualsTheNumberedPictureOfTheSameRun) {
    const Case cases[] = {
        {"ChangeLog, exact colours", "sprites", {"-p", "c"}, "anim.gif", "gif", true},
        {"LoopingLog", "sprites", {"-p", "o", "-l", "7"}, "anim.gif", "gif", true},
        {"LoopingAvg", "sprites", {"-p", "v", "-l", "6"}, "anim.gif", "gif", true},
        {"more colours than one palette holds", "rich", {"-p", "c"}, "anim.gif", "gif", false},
        {"WebP of more colours than a GIF holds", "rich", {"-p", "c"}, "anim.webp", "png", true},
        {"ChangeLog with holes", "holes", {"-p", "c"}, "anim.gif", "gif", true},
        {"dithered to 16 colours", "sprites", {"-p", "c", "-Q", "m,16"}, "anim.gif", "gif", true},
        {"a palette of all 256 entries, with holes", "holes", {"-p", "c", "-Q", "8x8x4"}, "anim.gif", "gif", true},
        {"temporal dithering", "sprites", {"-p", "c", "-Q", "m,16", "--dm", "2x2x2"}, "anim.gif", "gif", true},
        {"error diffusion, margins", "holes", {"-p", "s", "-l", "5", "-Q", "o,32", "-D", "fs", "--padding", "2,1,3,4"},
         "anim.gif", "gif", true},
        {"a colour transformation", "sprites", {"-p", "c", "--transform", "r=b"}, "anim.gif", "gif", false},
        {"WebP, ChangeLog", "sprites", {"-p", "c"}, "anim.webp", "png", true},
        {"WebP with holes and margins", "holes", {"-p", "c", "--padding", "1,2,3,0"}, "anim.webp", "png", true},
        {"WebP, dithered", "holes", {"-p", "v", "-l", "8", "-Q", "d,40"}, "anim.webp", "png", true},
        {"WebP, temporal dithering", "sprites", {"-p", "c", "-Q", "m,16", "--dm", "2x2x2"}, "anim.webp", "png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", std::string("n-%1$04u.") + c.numbered});
        for (const std::string& f : Frames(c.scene)) args.push_back(f);
        auto numberedRun = RunFramefuse(args, dir.path());
        ASSERT_EQ(numberedRun.status, 0) << numberedRun.err;
        unsigned width = 0;
        const auto pictures = Numbered(dir.path(), c.numbered, &width);
        ASSERT_GE(pictures.size(), 5u);

        args = c.args;
        args.insert(args.end(), {"-o", c.animated});
        for (const std::string& f : Frames(c.scene)) args.push_back(f);
        auto animatedRun = RunFramefuse(args, dir.path());
        ASSERT_EQ(animatedRun.status, 0) << animatedRun.err;
        const std::string file = dir.file(c.animated);
        const bool gif = std::string(c.animated).find(".gif") != std::string::npos;
        const Animation a = gif ? testsupport::DecodeGif(file) : testsupport::DecodeWebp(file);
        ASSERT_TRUE(a.ok);
        EXPECT_TRUE(a.loopsForever);
        EXPECT_EQ(a.width, width);
        if (gif) {
            if (c.oneTable) EXPECT_EQ(a.localTables, 0u);
            else EXPECT_GT(a.localTables, 0u);
        }
        const auto played = Played(a, 2);
        ASSERT_EQ(played.size(), pictures.size());
        for (size_t i = 0; i < played.size(); ++i)
            EXPECT_EQ(ShownWords(played[i]), pictures[i]) << "frame " << i;
        // Equal pictures in a row are one frame shown for longer.
        size_t distinct = 1;
        for (size_t i = 1; i < pictures.size(); ++i) distinct += pictures[i] != pictures[i - 1];
        if (gif) {
            EXPECT_EQ(a.frames.size(), distinct);
        }
    }
}

// --delay sets the time of every frame record, in both formats; numbered
// files are the same files with and without it.
TEST_F(AnimatedFiles, DelayIsTheTimeOfEveryFrameRecord) {
    TempDir dir;
    std::vector<std::string> args = {"-p", "c", "--delay", "7", "-o", "anim.gif"};
    const std::vector<std::string> frames = Frames("sprites");
    args.insert(args.end(), frames.begin(), frames.end());
    ASSERT_EQ(RunFramefuse(args, dir.path()).status, 0);
    // The report tells the delay only where a file shows frames for a time.
    std::vector<std::string> verbose = {"-v", "-p", "c", "--delay", "7", "-o", "anim.gif"};  // no files: the report alone
    EXPECT_NE(RunFramefuse(verbose, dir.path()).out.find("\tFrame delay in animated files: 7/100 s\n"),
              std::string::npos);
    verbose[6] = "n-%1$u.gif";
    EXPECT_EQ(RunFramefuse(verbose, dir.path()).out.find("Frame delay"), std::string::npos);
    args[5] = "anim.webp";
    ASSERT_EQ(RunFramefuse(args, dir.path()).status, 0);
    for (const char* file : {"anim.gif", "anim.webp"}) {
        const Animation a = std::string(file).find("gif") != std::string::npos ? testsupport::DecodeGif(dir.file(file))
                                                                                : testsupport::DecodeWebp(dir.file(file));
        ASSERT_TRUE(a.ok) << file;
        ASSERT_FALSE(a.frames.empty()) << file;
        unsigned total = 0;
        for (const Animation::Frame& f : a.frames) {
            EXPECT_GT(f.delay, 0u) << file;
            EXPECT_EQ(f.delay % 7, 0u) << file;
            total += f.delay;
        }
        EXPECT_EQ(total, 24u * 7) << file;
    }
    args[5] = "n-%1$04u.gif";
    ASSERT_EQ(RunFramefuse(args, dir.path()).status, 0);
    args.erase(args.begin() + 2, args.begin() + 4);
    args[3] = "m-%1$04u.gif";
    ASSERT_EQ(RunFramefuse(args, dir.path()).status, 0);
    for (const char* number : {"0000", "0011", "0023"})
        EXPECT_EQ(testsupport::ReadFile(dir.file(std::string("n-") + number + ".gif")),
                  testsupport::ReadFile(dir.file(std::string("m-") + number + ".gif")));
}

// A still method to a name ending in .webp: a lossless WebP of the picture
// the PNG holds; a still to .gif is a GIF, whatever --gif says.
TEST_F(AnimatedFiles, StillsTakeTheFormatTheirNameEndsIn) {
    TempDir dir;
    std::vector<std::string> args = {"-p", "m,a", "-o", "%2$s.png"};
    for (const std::string& f : Frames("holes")) args.push_back(f);
    ASSERT_EQ(RunFramefuse(args, dir.path()).status, 0);
    args[3] = "%2$s.webp";
    ASSERT_EQ(RunFramefuse(args, dir.path()).status, 0);
    args[3] = "%2$s.GIF";
    args.insert(args.begin(), "--gif=never");
    ASSERT_EQ(RunFramefuse(args, dir.path()).status, 0);
    for (const char* method : {"MostUsed", "Average"}) {
        const auto png = testsupport::ReadImage(dir.file(std::string(method) + ".png"));
        const Animation webp = testsupport::DecodeWebp(dir.file(std::string(method) + ".webp"));
        ASSERT_TRUE(png.ok && webp.ok) << method;
        ASSERT_EQ(webp.frames.size(), 1u);
        EXPECT_EQ(webp.frames[0].words, png.words) << method;
        EXPECT_EQ(testsupport::ReadFile(dir.file(std::string(method) + ".GIF")).substr(0, 3), "GIF") << method;
    }
}

}  // namespace
