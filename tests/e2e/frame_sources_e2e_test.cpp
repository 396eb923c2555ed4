// Frames from animated GIFs (and, below, videos) in whole runs: a file of
// many frames gives the same positions and pictures as its frames given as
// single files, frame numbers count frames across files, and a file damaged
// part-way gives the frames before the damage with a message naming the
// file and the frame.
#include <gd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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
    // An EXPECT, since ASSERT returns without a value and cannot be used in a function that
    // returns one. After a failed run the names are still returned, so the test goes on and fails
    // further down too.
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> files;
    for (unsigned i = 0; i < frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%04u.png", i);
        files.push_back(dir.file(name));
    }
    return files;
}

// The caller owns the returned image and must free it with gdImageDestroy.
gdImagePtr LoadPalettePng(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    gdImagePtr im = gdImageCreateFromPng(f);
    std::fclose(f);
    // GIF holds at most 256 colours per table. The 0 turns dithering off, so no dither noise is
    // added to the frames that are to be aligned.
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
        // Must come before the first Add, as it writes the file header. The first 0 asks for no
        // global colour table, which is why each Add below has to bring a local one.
        if (i == 0) gdImageGifAnimBegin(im, out, 0, 0);
        // The 1 writes the frame's own colour table, 0, 0 is its offset and 4 its delay in
        // hundredths of a second. With nullptr for the previous image gd stores the full frame,
        // not just the rectangle that changed.
        gdImageGifAnimAdd(im, out, 1, 0, 0, 4, gdDisposalNone, nullptr);
        singles.push_back(pngs[i] + ".gif");
        FILE* single = std::fopen(singles.back().c_str(), "wb");
        // The same reduced image goes into both files, so the colour reduction cannot differ
        // between them, and a difference between two runs comes from how the frames are read.
        gdImageGif(im, single);
        std::fclose(single);
        gdImageDestroy(im);
    }
    // Writes the trailer that ends the GIF, so it follows the last Add and precedes the fclose.
    gdImageGifAnimEnd(out);
    std::fclose(out);
    return singles;
}

// Whether this build reads videos (the FF_VIDEO option of the build).
#ifdef FF_WITH_VIDEO
constexpr bool kVideo = true;
#else
// A constant, not an #ifdef around the tests: both kinds of build compile the same test bodies and
// report the ones that do not apply as skipped.
constexpr bool kVideo = false;
#endif

// Puts the files after the options, in the given order, which is the order in which the frames are
// numbered. The options are taken by value, so the caller's list is not changed.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& files) {
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

void ExpectSamePicture(const std::string& a, const std::string& b) {
    const testsupport::Picture pa = testsupport::ReadImage(a), pb = testsupport::ReadImage(b);
    // Leaves this helper only: the calling test goes on after a failure here.
    ASSERT_TRUE(pa.ok && pb.ok) << a << " " << b;
    EXPECT_EQ(pa.width, pb.width);
    EXPECT_EQ(pa.height, pb.height);
    // Compared inside EXPECT_TRUE so that a mismatch prints the two file names and not every pixel
    // word of both pictures.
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
    // The program's complaints about input files start with this prefix, so its absence shows that
    // the GIF was read to its end without one.
    EXPECT_EQ(one.err.find("framefuse:"), std::string::npos) << one.err;
    ExpectSamePicture(dir.file("one-tile.png"), dir.file("many-tile.png"));
}

TEST(FrameSources, FrameNumbersCountFramesAcrossFiles) {
    // A PNG, a video of frames 1-5, a GIF of frames 6-10, PNGs again:
    // numbered as the frames given one file each are, forced motions and an
    // animation's frames included.
    if (testsupport::FfmpegPath().empty()) GTEST_SKIP() << "Debian's ffmpeg command is not installed";
    if (!kVideo) GTEST_SKIP() << "this build reads no videos";
    TempDir dir;
    const std::vector<std::string> pngs = Scene(dir, 16);
    TempDir clip;
    // Frames 1-5 are renumbered from 0, so frame0001.png becomes clip0000.png and frame0005.png
    // clip0004.png. They get a directory of their own, and the video holds these five frames
    // alone.
    for (unsigned i = 1; i <= 5; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/clip%04u.png", i - 1);
        std::filesystem::copy_file(pngs[i], clip.path() + name);
    }
    std::string err;
    // A lossless codec with an RGB pixel format: the decoded frames equal the PNG ones exactly,
    // which the picture comparisons below rely on.
    ASSERT_TRUE(testsupport::MakeVideo(clip.file("clip%04d.png"), dir.file("clip.mkv"),
                                       {"-c:v", "ffv1", "-pix_fmt", "bgr0"}, &err))
        << err;
    // The end is exclusive: 6 up to but not including 11 gives frames 6-10.
    const std::vector<std::string> inGif(pngs.begin() + 6, pngs.begin() + 11);
    const std::vector<std::string> gifs = WriteGifs(inGif, dir.file("middle.gif"));
    // Both lists hold 16 frames: here 1 PNG, 5 from the video, 5 from the GIF and 5 PNGs, in 8
    // files; in the other list 16 files. That one uses the single GIFs for frames 6-10, because
    // their colours were reduced and may differ from the PNGs'.
    std::vector<std::string> mixed = {pngs[0], dir.file("clip.mkv"), dir.file("middle.gif")};
    mixed.insert(mixed.end(), pngs.begin() + 11, pngs.end());
    std::vector<std::string> single(pngs.begin(), pngs.begin() + 6);
    single.insert(single.end(), gifs.begin(), gifs.end());
    single.insert(single.end(), pngs.begin() + 11, pngs.end());
    // The two runs differ only in the prefix of their output names. The forced range 4-7 covers
    // the last two frames of the video and the first two of the GIF, so a count that started again
    // with each file would move the wrong frames.
    auto options = [&](const char* prefix) {
        return std::vector<std::string>{"-p", "c,m", "--forcealign", "4-7=3,1", "--gif=never", "-o",
                                        dir.file(std::string(prefix) + "-%2$s-%1$02u.%3$s")};
    };
    const auto a = RunFramefuse(With(options("a"), mixed));
    const auto b = RunFramefuse(With(options("b"), single));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    // Equal outputs alone would also pass if both runs lost the same frames. Numbers start at 0,
    // so 15 is the last of the 16.
    EXPECT_NE(a.out.find("/*   15*/"), std::string::npos) << a.out;
    ExpectSamePicture(dir.file("a-MostUsed-00.png"), dir.file("b-MostUsed-00.png"));
    // Picks frames from each kind of source: 0 the first PNG, 3 and 5 from the video (5 its last),
    // 8 from the GIF and 15 the last PNG.
    for (unsigned i : {0u, 3u, 5u, 8u, 15u}) {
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
    // The cut takes the trailer and the end of the last frame's data. The GIF holds frames 0-4, so
    // 4 is the one reported and 0-3 stay whole.
    testsupport::WriteFile(dir.file("cut.gif"), bytes.substr(0, bytes.size() - 40));
    const auto r = RunFramefuse({"-o", dir.file("%2$s.%3$s"), dir.file("cut.gif"), pngs[5]});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("framefuse: " + dir.file("cut.gif") +
                         " frame 4 is damaged (the file ends early), ignoring the rest of the file\n"),
              std::string::npos)
        << r.err;
    // Frames 0-3 from the GIF, then the PNG as frame 4.
    EXPECT_NE(r.out.find("/*    4*/"), std::string::npos) << r.out;
    // The damaged frame uses up no number: four GIF frames and one PNG make 0-4, so a 5 would mean
    // that it was counted as well.
    EXPECT_EQ(r.out.find("/*    5*/"), std::string::npos) << r.out;
}

class Video : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests of this fixture can use
    // ffmpeg and video input without checking again.
    void SetUp() override {
        if (testsupport::FfmpegPath().empty()) GTEST_SKIP() << "Debian's ffmpeg command is not installed";
        if (!kVideo) GTEST_SKIP() << "this build reads no videos";
    }
    // Encodes the numbered frame PNGs already in the directory, so the scene must be generated
    // there first. Returns the video's path even when encoding failed, with the failure recorded.
    std::string Make(const TempDir& dir, const std::string& name, const std::vector<std::string>& options) {
        std::string err;
        EXPECT_TRUE(testsupport::MakeVideo(dir.file("frame%04d.png"), dir.file(name), options, &err)) << err;
        return dir.file(name);
    }
};

// A plain TEST, because the fixture skips in just the build that this test is for.
TEST(VideoUnsupported, ABuildWithoutVideoSaysSo) {
    if (kVideo) GTEST_SKIP() << "this build reads videos";
    if (testsupport::FfmpegPath().empty()) GTEST_SKIP() << "Debian's ffmpeg command is not installed";
    TempDir dir;
    const std::vector<std::string> pngs = Scene(dir, 4);
    const std::string video = dir.file("clip.mkv");
    ASSERT_TRUE(testsupport::MakeVideo(dir.file("frame%04d.png"), video, {"-c:v", "ffv1", "-pix_fmt", "bgr0"}));
    // The PNG after the video leaves the run one readable frame, so that it can still end with
    // status 0.
    const auto r = RunFramefuse({"-o", dir.file("%2$s.%3$s"), video, pngs[0]});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("framefuse: " + video + " is a video, which this build of framefuse cannot read, "
                         "ignoring file\n"),
              std::string::npos)
        << r.err;
}

TEST_F(Video, LosslessCodecsArePlacedAsTheirPngFramesAre) {
    TempDir dir;
    const std::vector<std::string> pngs = Scene(dir, 30);
    const auto png = RunFramefuse(With({"-o", dir.file("png-%2$s.%3$s")}, pngs));
    ASSERT_EQ(png.status, 0) << png.err;
    struct Codec {
        const char* file;
        std::vector<std::string> options;
    };
    // Each entry keeps the frames in RGB without loss, for x264 by way of -qp 0, so both the
    // positions and the final picture must match the PNG run.
    for (const Codec& codec : std::vector<Codec>{{"ffv1.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}},
                                                {"utvideo.avi", {"-c:v", "utvideo", "-pix_fmt", "gbrp"}},
                                                {"qtrle.mov", {"-c:v", "qtrle", "-pix_fmt", "rgb24"}},
                                                {"png.mov", {"-c:v", "png", "-pix_fmt", "rgb24"}},
                                                {"zmbv.avi", {"-c:v", "zmbv", "-pix_fmt", "bgr0"}},
                                                {"x264rgb.mkv", {"-c:v", "libx264rgb", "-qp", "0"}}}) {
        // Adds the codec's file name to every failure in this round of the loop.
        SCOPED_TRACE(codec.file);
        const std::string video = Make(dir, codec.file, codec.options);
        const auto r = RunFramefuse({"-o", dir.file(std::string(codec.file) + "-%2$s.%3$s"), video});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, png.out);
        ExpectSamePicture(dir.file(std::string(codec.file) + "-tile.png"), dir.file("png-tile.png"));
    }
}

TEST_F(Video, Yuv420pFramesArePlacedExactly) {
    // Large enough frames for the tolerant search that lossy frames take.
    TempDir dir;
    // Calls the generator directly because Scene() is fixed at 64x48.
    const auto run = RunScenegen({"--out", dir.path(), "--frames", "40", "--width", "160", "--height", "120",
                                  "--seed", "3", "--path", "mixed"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> pngs;
    for (unsigned i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%04u.png", i);
        pngs.push_back(dir.file(name));
    }
    const auto png = RunFramefuse(With({"-o", dir.file("png-%2$s.%3$s")}, pngs));
    const std::string video = Make(dir, "x264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18"});
    const auto r = RunFramefuse({"-p", "a", "-b", "a", "-o", dir.file("mp4-%2$s.%3$s"), video});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the positions are compared: yuv420p and lossy coding change the colours, so the
    // pictures cannot be equal.
    EXPECT_EQ(r.out, png.out);
}

TEST_F(Video, DamagedAndSilentFilesAreReportedAndTheRunGoesOn) {
    TempDir dir;
    const std::vector<std::string> pngs = Scene(dir, 20, "steady");
    const std::string ffv1 = Make(dir, "cut.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"});
    const std::string whole = testsupport::ReadFile(ffv1);
    testsupport::WriteFile(ffv1, whole.substr(0, whole.size() / 2));
    // MP4 keeps its index at the end: cut, nothing of it can be read.
    const std::string mp4 = Make(dir, "cut.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    testsupport::WriteFile(mp4, testsupport::ReadFile(mp4).substr(0, 3000));
    const std::string audio = dir.file("audio.mkv");
    // Half a second of sound alone: a valid Matroska file without a video stream, which must get a
    // message different from the one for a damaged file.
    const auto a = testsupport::Run(testsupport::FfmpegPath(), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                                "sine=duration=0.5", "-c:a", "pcm_s16le", audio});
    ASSERT_EQ(a.status, 0) << a.err;
    const std::string junk = dir.file("junk.mkv");
    testsupport::WriteFile(junk, std::string("\x1A\x45\xDF\xA3", 4) + std::string(200, '\x42'));
    const auto r = RunFramefuse({"-o", dir.file("%2$s.%3$s"), ffv1, mp4, audio, junk, pngs[19]});
    EXPECT_EQ(r.status, 0) << r.err;
    // Every message names the file, and the cut one the first frame lost.
    std::vector<std::string> messages;
    size_t at = 0;
    // Collects each message from its prefix up to the line's end. The 11 is the length of
    // "framefuse: ", so the next search starts behind the prefix just found.
    while ((at = r.err.find("framefuse: ", at)) != std::string::npos) {
        messages.push_back(r.err.substr(at, r.err.find('\n', at) - at));
        at += 11;
    }
    // An ASSERT, as the checks below index messages 0 to 3. The messages come in the order of the
    // files, and the PNG adds none.
    ASSERT_EQ(messages.size(), 4u) << r.err;
    const std::string cutMessage = "framefuse: " + ffv1 + " frame ";
    // rfind with position 0 tests whether the message starts with the text.
    EXPECT_EQ(messages[0].rfind(cutMessage, 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(" is damaged (the file ends early"), std::string::npos) << messages[0];
    // stoul reads the digits after the prefix and stops at the space that follows them.
    const unsigned lost = static_cast<unsigned>(std::stoul(messages[0].substr(cutMessage.size())));
    // Which frame the cut hits depends on the encoded sizes, so only a range is required: some
    // frames survive and some are lost.
    EXPECT_GT(lost, 3u);
    EXPECT_LT(lost, 20u);
    EXPECT_EQ(messages[1].rfind("framefuse: " + mp4 + " is a damaged or unsupported video file (", 0), 0u)
        << messages[1];
    EXPECT_EQ(messages[2], "framefuse: " + audio + " has no video stream, ignoring file");
    EXPECT_EQ(messages[3].rfind("framefuse: " + junk + " is a damaged or unsupported video file (", 0), 0u)
        << messages[3];
    // The frames before the cut and the PNG after everything are placed.
    char last[16];
    // The number of the first lost frame is also the number the PNG gets, as the other three files
    // give no frames. With 9 lost, the video gives 0-8, the PNG is 9, and 10 must not appear.
    std::snprintf(last, sizeof last, "/*%5u*/", lost);
    EXPECT_NE(r.out.find(last), std::string::npos) << r.out;
    std::snprintf(last, sizeof last, "/*%5u*/", lost + 1);
    EXPECT_EQ(r.out.find(last), std::string::npos) << r.out;
}

TEST_F(Video, ARunRefusedAtItsStartSaysNothingOfItsVideos) {
    // Videos are decoded already while the start-up checks run: a run those
    // checks stop prints their message alone, nothing of the frames or the
    // damage decoded meanwhile, and ends at once.
    TempDir dir;
    Scene(dir, 30, "steady");
    const std::string ffv1 = Make(dir, "clip.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"});
    // Damaged in the middle: its decoder meets the damage, the container's
    // headers are whole.
    const std::string damaged = Make(dir, "damaged.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"});
    std::string bytes = testsupport::ReadFile(damaged);
    // Overwrites 2000 bytes with as many others, so the file keeps its size and everything after
    // the damage stays at its place.
    bytes.replace(bytes.size() / 2, 2000, 2000, 'x');
    testsupport::WriteFile(damaged, bytes);
    for (const std::string& video : {ffv1, damaged}) {
        const auto r = RunFramefuse({"-o", dir.file("nodir/%2$s.%3$s"), video, dir.file("frame0000.png")});
        EXPECT_EQ(r.status, 1) << video;
        // The whole error text is compared, not searched, so one extra line about a video would
        // fail the test.
        EXPECT_EQ(r.err, " Resetting\nframefuse: Cannot write into output directory " + dir.file("nodir") +
                             ": No such file or directory\n")
            << video;
        EXPECT_EQ(r.out, "") << video;
    }
}

TEST_F(Video, DecodersThatCannotStartLeaveTheFramesToThoseThatDid) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
    // Under an address-space limit each decoder's thread (its stack) may
    // fail to start: the others, or the caller alone, decode the video, or
    // the run ends with the out-of-memory message; never a crash, never
    // other frames.
    TempDir dir;
    const auto run = RunScenegen({"--out", dir.path(), "--frames", "36", "--width", "320", "--height", "240",
                                  "--seed", "8", "--path", "steady"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string video = Make(dir, "clip.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"});
    // The reference for the limited runs: same relative file name, same directory, default output
    // name.
    const auto clean = RunFramefuse({"clip.mkv"}, dir.path());
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string picture = testsupport::ReadFile(dir.file("tile-0000.png"));
    const unsigned long long start = testsupport::FramefuseStartMegabytes(dir.path());
    for (unsigned long long megabytes : {200ull, 120ull, 80ull, 40ull, 20ull}) {
        // Without this, a limited run that ended with status 0 but wrote nothing would pass on the
        // picture left by the run before it.
        std::filesystem::remove(dir.file("tile-0000.png"));
        testsupport::RunConditions tight;
        // The shift turns megabytes into bytes: a start of 100 with 200 on top gives 300 << 20, or
        // 314572800.
        tight.addressSpaceLimit = (start + megabytes) << 20;
        const auto r = testsupport::RunUnder(FRAMEFUSE_BIN, {"clip.mkv"}, dir.path(), tight);
        const std::string which = std::to_string(start + megabytes) + " MB";
        // The C++ runtime prints this word when an exception goes uncaught or a running thread's
        // object is destroyed.
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << which << "\n" << r.err;
        // Which limits are enough depends on the machine, so either end is accepted, but a run
        // that succeeds must give exactly the reference's output and picture.
        if (r.status == 0) {
            EXPECT_EQ(r.out, clean.out) << which;
            EXPECT_EQ(testsupport::ReadFile(dir.file("tile-0000.png")), picture) << which;
            continue;
        }
        EXPECT_EQ(r.status, 1) << which << "\n" << r.err;
        EXPECT_NE(r.err.find("framefuse: Out of memory while "), std::string::npos) << which << "\n" << r.err;
    }
}

TEST_F(Video, VerboseRunsDescribeEachVideo) {
    TempDir dir;
    Scene(dir, 12);
    const std::string mp4 = Make(dir, "clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const std::string mkv = Make(dir, "clip.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"});
    const auto r = RunFramefuse({"-v", "-o", dir.file("%2$s.%3$s"), mp4, mkv});
    ASSERT_EQ(r.status, 0) << r.err;
    // MP4 counts its frames; Matroska does not.
    EXPECT_NE(r.err.find("Video " + mp4 + ": h264, 64x48, 30 frames per second, 12 frames\n"), std::string::npos)
        << r.err;
    // The line break right after "second" is part of the check: it shows that no frame count
    // follows.
    EXPECT_NE(r.err.find("Video " + mkv + ": ffv1, 64x48, 30 frames per second\n"), std::string::npos) << r.err;
}

}  // namespace
