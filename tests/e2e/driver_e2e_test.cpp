// Whole runs of the program: exact standard output, standard error and exit
// status for the driver's paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::RunFramefuse;
using testsupport::TempDir;

// Ends the expected standard error of each startup case that gets past the option checks, since
// none of those cases names an input file. It is compared byte for byte, line ends included.
const std::string kNoFiles = "framefuse: No files given. Nothing to do. Exiting.\nTry framefuse --help\n";
// Expected first, ahead of the more specific warnings, in each startup case that sets dithering
// options without asking for a reduced palette. It is a warning only: the run goes on after it.
const std::string kDitherIgnored =
    "framefuse: Warning: Dithering will not be done when the palette is not reduced by framefuse. Even if you "
    "specify GIF output format but no quantization methods (--quantize), dithering will not be used.\n";
// Expected after the warning above and with no " Resetting" line behind it, because the run stops
// here. The indentation is part of the comparison.
const std::string kRefusal =
    "framefuse: Sorry, I cannot obey this combination of options.\n"
    "            The specific configuration you requested happens to be\n"
    "            patented by Adobe Systems Incorporated (US patent 6606166).\n"
    "            And due to that patent, this method cannot be implemented\n"
    "            in free software. Method patents are annoying, we all know.\n";

// A 4x3 frame whose colours depend on a seed, so frames can be told apart.
std::vector<uint32_t> Frame(uint32_t seed, unsigned w = 4, unsigned h = 3) {
    std::vector<uint32_t> f(w * h);
    // The mask keeps the top byte zero, which the picture checks below rely on to tell a drawn
    // pixel from a transparent one. Seed 1 starts with 0x03A5F1, 0x04A7F4; seed 2 starts with
    // 0x074BE2, so the first pixel already tells the frames apart.
    for (unsigned i = 0; i < f.size(); ++i) f[i] = (seed * 0x3A5F1u + i * 0x010203u) & 0xFFFFFFu;
    return f;
}

// The program prints origins with 0x40000000 added, in decimal: Origo(5, 0) gives
// "Origo(1073741829,1073741824)". The sum is done in int, so an offset must stay below 0x40000000.
std::string Origo(int dx, int dy) {
    return "Origo(" + std::to_string(0x40000000 + dx) + "," + std::to_string(0x40000000 + dy) + ")";
}

// One run without input files; err is the whole of standard error, not a part to search for.
struct StartupCase {
    std::vector<std::string> args;
    int status;
    std::string err;
};

// Warnings leave the status at 0 and the run goes on to " Resetting" and the no-files message. A
// refused combination or a bad option value ends with a non-zero status before " Resetting"
// appears.
TEST(DriverRun, StartupChecksAndExitStatuses) {
    const StartupCase cases[] = {
        {{}, 0, " Resetting\n" + kNoFiles},
        // 4x4 matrix, contrast 0, the rest default: refused before any frame.
        {{"--dm", "4x4", "--dr", "0"}, 255, kDitherIgnored + kRefusal},
        // One candidate colour fewer is allowed.
        {{"--dm", "4x4", "--dr", "0", "--dc", "15"}, 0, kDitherIgnored + " Resetting\n" + kNoFiles},
        {{"-D", "v3", "--dr", "1,5,7"},
         0,
         kDitherIgnored + "framefuse: Warning: For Vantor3 dithering, upper limit for combination limit is 2.\n" +
             "framefuse: Warning: For Vantor3 dithering to work properly, changes limit should be 2.\n" +
             " Resetting\n" + kNoFiles},
        {{"--dm", "3x4"},
         0,
         kDitherIgnored +
             "framefuse: Warning: Dither matrix dimensions should be given as powers of two. 3x4 will work, but it "
             "might not look pretty, because framefuse generates the matrix with an algorithm designed for "
             "power-of-two dimensions.\n" +
             " Resetting\n" + kNoFiles},
        {{"--dm", "2x2", "--dc", "5"},
         0,
         kDitherIgnored +
             "framefuse: Warning: It is probably pointless to generate 5 candidate colors for dithering when the "
             "dithering matrix will only utilize at most 4 at any time (2x2x1). Recommend option: --dc4\n" +
             " Resetting\n" + kNoFiles},
        {{"--bgmethod0", "Last", "-B", "2"},
         0,
         "framefuse: Warning: bgmethod0 or bgmethod1 only apply to ChangeLog, which was not selected.\n"
         "framefuse: Warning: bgmethod0 and bgmethod1 are ignored when motion blur is used.\n"
         " Resetting\n" + kNoFiles},
        {{"-o", "%1$s.png"}, 1, "framefuse: Invalid output pattern: %1$s.png\n"},
        {{"-p", "x"}, 255, "framefuse: Unrecognized method: x\n"},
    };
    for (const auto& c : cases) {
        auto r = RunFramefuse(c.args);
        // The joined arguments label a failure, as all cases share the same three checks. EXPECT
        // lets the remaining cases run after one fails.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined;
        EXPECT_EQ(r.err, c.err) << joined;
        EXPECT_EQ(r.out, "") << joined;
    }
}

TEST(DriverRun, HelpWithABadValuePrintsBothAndFails) {
    // The bad value comes after --help, so this also shows that the options behind --help are
    // still read.
    auto r = RunFramefuse({"--help", "-l0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.out.empty());  // the help text
    EXPECT_EQ(r.err, "framefuse: Bad loop length: 0\n");
}

TEST(DriverRun, UnreadableAndUndecodableFilesAreSkipped) {
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the program starts.
    std::ofstream(dir.file("junk.png")) << "junk";
    auto r = RunFramefuse({"missing.png", "junk.png"}, dir.path());
    // Files were given and none could be read: the run did not do its work.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The messages follow the order of the arguments: first a file that was never created, then
    // one that exists but holds no image.
    EXPECT_EQ(r.err, " Resetting\nmissing.png: No such file or directory\n"
                     "framefuse: junk.png has unrecognized image type, ignoring file\n"
                     "framefuse: None of the input files could be read\n");
    EXPECT_FALSE(testsupport::FileExists(dir.file("tile-0000.png")));
}

// The number in --forcealign counts the frames that were loaded, not the arguments: c.png is the
// third file but frame 1. Motions add up, so the frames land at (0,0), (5,0) and (5,2).
TEST(DriverRun, ForcedMotionsPlaceFramesAndASkippedFileKeepsTheNumbering) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    testsupport::WritePng(dir.file("c.png"), Frame(2), 4, 3);
    testsupport::WritePng(dir.file("d.png"), Frame(3), 4, 3);
    std::ofstream(dir.file("b.png")) << "broken";
    // Frame 1 (c.png, after the broken file) moves by (5,0); frame 2 by (0,2).
    auto r = RunFramefuse({"--noalign", "-pl", "--forcealign", "1=5,0", "--forcealign", "2=0,2", "a.png", "b.png",
                           "c.png", "d.png"},
                          dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "/*    0*/ 0,0,\n/*    1*/ 5,0,\n/*    2*/ 5,2,\n");
    // Each line shows the origin before the frame's own motion is added: frame 1 moves by (5,0)
    // but still prints the origin (0,0), and frame 2 prints (5,0). Standard output above has the
    // positions after the motion.
    EXPECT_EQ(r.err, " Resetting\n"
                     "[frame    0] Motion(0,0), " + Origo(0, 0) + "\n"
                     "framefuse: b.png has unrecognized image type, ignoring file\n"
                     "[frame    1] Motion(5,0), " + Origo(0, 0) + "\n"
                     "[frame    2] Motion(0,2), " + Origo(5, 0) + "\n"
                     "Saving(3)\n"
                     "tile-0000.png: (0,0)-(9,5)\n");
    auto picture = testsupport::ReadImage(dir.file("tile-0000.png"));
    ASSERT_TRUE(picture.ok);
    // The last 4x3 frame sits at (5,2), so the picture spans 5+4 by 2+3 pixels. The size must hold
    // before the words are indexed as y * 9 + x.
    ASSERT_EQ(picture.width, 9u);
    ASSERT_EQ(picture.height, 5u);
    const auto a = Frame(1), c = Frame(2), d = Frame(3);
    EXPECT_EQ(picture.words[0], a[0]);                    // only frame 0 covers (0,0)
    EXPECT_EQ(picture.words[5], c[0]);                    // (5,0): frame 1 only
    // Frame 1 covers rows 0 to 2 and frame 2 rows 2 to 4 in the same columns, so row 2 is where
    // they overlap.
    EXPECT_EQ(picture.words[2 * 9 + 5], d[0]);            // (5,2): the last frame wins
    // Column 0 of row 4 lies below frame 0 and left of the other two. A top byte of 127 is fully
    // transparent, 0 is opaque.
    EXPECT_EQ(picture.words[4 * 9 + 0] >> 24, 127u);      // never covered: transparent
}

TEST(DriverRun, SeveralMethodsAreSavedInMethodOrderUnderTheirNames) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    // The methods are asked for as m,a but saved as Average, then MostUsed. Searching for one
    // unbroken string also proves that nothing is printed between the two saves.
    auto r = RunFramefuse({"-p", "m,a", "a.png"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Saving(1)\nAverage-0000.png: (0,0)-(4,3)\nSaving(1)\nMostUsed-0000.png: (0,0)-(4,3)\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(testsupport::FileExists(dir.file("Average-0000.png")));
    EXPECT_TRUE(testsupport::FileExists(dir.file("MostUsed-0000.png")));
}

TEST(DriverRun, APictureOnePixelHighWritesNothing) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1, 5, 1), 5, 1);
    auto r = RunFramefuse({"a.png"}, dir.path());
    // Nothing written is a failure, and the run says why.
    EXPECT_EQ(r.status, 1);
    // The frame is still read and placed as usual; the run fails only when the picture is to be
    // saved.
    EXPECT_EQ(r.out, "/*    0*/ 0,0,\n");
    EXPECT_EQ(r.err.find("tile-0000"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("framefuse: The merged picture is 5x1 pixels, too small to save"), std::string::npos) << r.err;
    EXPECT_FALSE(testsupport::FileExists(dir.file("tile-0000.png")));
}

TEST(DriverRun, RepeatedAnimationFramesBecomeHardLinks) {
    TempDir dir;
    // The same seed for all three files makes every animation frame equal. The 12 in the link
    // lines is the pixel count, 4 * 3.
    for (const char* n : {"a.png", "b.png", "c.png"}) testsupport::WritePng(dir.file(n), Frame(4), 4, 3);
    auto r = RunFramefuse({"--noalign", "-pc", "--gif=never", "a.png", "b.png", "c.png"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("tile-0001.png: (0,0)-(4,3)\n->link (12,12)\ntile-0002.png: (0,0)-(4,3)\n->link (12,12)\n"),
              std::string::npos)
        << r.err;
    struct stat s0, s2;
    ASSERT_EQ(stat(dir.file("tile-0000.png").c_str(), &s0), 0);
    ASSERT_EQ(stat(dir.file("tile-0002.png").c_str(), &s2), 0);
    EXPECT_EQ(s0.st_ino, s2.st_ino);
    // Three names on one inode: frames 1 and 2 are both links to the file of frame 0, not copies
    // with the same content.
    EXPECT_EQ(s0.st_nlink, 3u);
}

TEST(DriverRun, TwoAnimationsSharingFileNamesAreRefusedBeforeTheFirstFrame) {
    // Both animations would write f0..f2, the second over the first.
    TempDir dir;
    for (const char* n : {"a.png", "b.png", "c.png"}) testsupport::WritePng(dir.file(n), Frame(4), 4, 3);
    auto r = RunFramefuse({"--noalign", "-p", "c,o", "--gif=never", "-o", "f%1$u.png", "a.png", "b.png", "c.png"},
                          dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Comparing the whole text shows that no "[frame" line was printed, so the clash was found
    // from the options and the number of files.
    EXPECT_EQ(r.err, " Resetting\nframefuse: Output pattern f%1$u.png gives two pictures the same file name: f0.png\n");
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before the comparison.
    // The exact list also catches leftover files under unexpected names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

TEST(DriverRun, HugeMarginsNeitherCrashNorWriteAndFailTheRun) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    // 2147483647 is the largest 32-bit int, so adding even the 4 pixels of the frame goes past its
    // range. The two paddings put the huge margins in the first and in the last pair of values.
    for (const char* padding : {"0,0,2147483647,2147483647", "2147483647,2147483647,0,0"}) {
        auto r = RunFramefuse({"--padding", padding, "a.png"}, dir.path());
        EXPECT_EQ(r.status, 1) << padding;
        // Known before the first frame: refused then.
        EXPECT_NE(r.err.find("framefuse: tile-0000.png: the pictures will be at least "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << padding;
        EXPECT_FALSE(testsupport::FileExists(dir.file("tile-0000.png"))) << padding;
    }
}

TEST(DriverRun, AMissingOutputDirectoryIsRefusedBeforeTheFirstFrame) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    // The directory nodir is never created, and the program is expected to report that rather than
    // create it.
    auto r = RunFramefuse({"-o", "nodir/%2$s.%3$s", "a.png"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, " Resetting\nframefuse: Cannot write into output directory nodir: No such file or directory\n");
}

TEST(DriverRun, WriteFailuresOfManyImagesAreReportedEachUnderItsOwnLine) {
    // Images are written while the next picture is rendered; every failure
    // must still come right after the line of its own file, before the next.
    // A read-only file in each file's place, for a user who may not write
    // it, makes every write fail only when it is attempted.
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    // Different seeds keep the animation frames unequal, so each one is written as a file of its
    // own and none becomes a link.
    for (uint32_t i = 0; i < 3; ++i) testsupport::WritePng(dir.file("f" + std::to_string(i) + ".png"), Frame(i + 1), 4, 3);
    // The order of this list is the order in which the files are expected to be saved: the single
    // picture of the first method, then the three animation frames.
    std::vector<std::string> names = {"Last-0.png"};
    for (int i = 0; i < 3; ++i) names.push_back("ChangeLog-" + std::to_string(i) + ".gif");
    for (const std::string& name : names) {
        std::ofstream(dir.file(name)) << "older";
        chmod(dir.file(name).c_str(), 0444);
    }
    testsupport::RunConditions asUser;
    // Mode 0444 does not hold back root, so without this the writes would succeed when the tests
    // are run as root.
    asUser.asNobody = true;
    auto r = testsupport::RunUnder(FRAMEFUSE_BIN,
                                   {"--noalign", "-p", "l,c", "-o", "%2$s-%1$u.%3$s", "f0.png", "f1.png", "f2.png"},
                                   dir.path(), asUser);
    EXPECT_EQ(r.status, 1);
    std::string expected = "Saving(3)\n";
    for (const std::string& name : names) {
        // names[1] is the first animation frame, where the second method begins with its own
        // "Saving(3)" line.
        if (name == names[1]) expected += "Saving(3)\n";
        expected += name + ": (0,0)-(4,3)\n" + name + ": Permission denied\n";
    }
    expected += "framefuse: Output files not written: 4\n";
    const size_t saving = r.err.find("Saving(");
    // The lines before the first save are not checked here. Without this check, substr would throw
    // when no save was reported.
    ASSERT_NE(saving, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(saving), expected);
}

}  // namespace
