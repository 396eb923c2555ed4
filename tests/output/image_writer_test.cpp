/*
 * Checks three stages of picture output: building gd images from 32-bit pixel words, encoding them
 * as PNG or GIF, and putting finished bytes under a target name. The image tests set margins in
 * the fixture's settings, then inspect the image itself or what it encodes to. The file tests work
 * in a TempDir and look at the directory as well as the content, so that a leftover temporary
 * shows up. Where a failure is expected, stderr is captured around the call because the message is
 * part of what is checked.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <vector>

#include "core/pixel_word.h"
#include "core/settings.h"
#include "output/atomic_file.h"
#include "output/gif_palette.h"
#include "output/image_writer.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

// GoogleTest builds a new fixture for every TEST_F, so margins set in one test do not reach the
// next. Tests that leave Padding alone rely on the defaults giving no margins.
class ImageWriter : public ::testing::Test {
protected:
    OutputSettings output;
};

TEST_F(ImageWriter, PaddingPlacesThePictureAndLeavesMarginsBlack) {
    // The four margins all differ, so a swapped pair would move the picture. The sizes below
    // follow from them: 4 + 10 + 5 = 19 wide and 2 + 6 + 3 = 11 high.
    output.Padding = {2, 3, 4, 5};  // top, bottom, left, right
    std::vector<uint32_t> picture(10 * 6);
    // Each pixel gets its own value, so one copied to the wrong place cannot pass for its
    // neighbour.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0x00102030u + static_cast<uint32_t>(i);
    picture[0] = NoPixel;
    gdImagePtr image = MakeTrueColorImage(picture.data(), 0, 10, 6, output, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(gdImageSX(image), 19);
    EXPECT_EQ(gdImageSY(image), 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x) {
            const uint32_t got = static_cast<uint32_t>(gdImageGetTrueColorPixel(image, x, y));
            // The picture covers columns 4 to 13 and rows 2 to 7, the margins all the rest.
            const bool inside = x >= 4 && x < 14 && y >= 2 && y < 8;
            if (!inside) {
                // In gd alpha 0 is opaque, so a margin word of 0 is solid black and not a hole.
                EXPECT_EQ(got, 0u) << x << "," << y;
            } else if (x == 4 && y == 2) {
                EXPECT_EQ(got, TransparentBlack);  // NoPixel becomes transparent
            } else {
                // Taking the margins off gives the source index: pixel (5, 3) must be picture[1 *
                // 10 + 1], which is picture[11].
                EXPECT_EQ(got, picture[static_cast<size_t>(y - 2) * 10 + static_cast<size_t>(x - 4)]);
            }
        }
    gdImageDestroy(image);
}

TEST_F(ImageWriter, MarginsTooLargeForAnImageGiveNoImage) {
    // Sums of margins beyond INT_MAX must not wrap round to a small image
    // that the picture rows would then overrun.
    struct Case { int top, bottom, left, right; };
    // In 32 bits, INT_MAX + INT_MAX + 4 would wrap to 2, narrower than the 4-pixel row. The last
    // case passes the limit by only 2: INT_MAX - 1 + 3 rows.
    const Case cases[] = {{0, 0, INT_MAX, INT_MAX},
                          {INT_MAX, INT_MAX, 0, 0},
                          {0, 0, INT_MAX, 0},
                          {INT_MAX - 1, 0, 0, 0}};
    std::vector<uint32_t> picture(4 * 3, 0x00112233u);
    for (const auto& c : cases) {
        output.Padding = {c.top, c.bottom, c.left, c.right};
        gdImagePtr image = MakeTrueColorImage(picture.data(), 0, 4, 3, output, nullptr);
        EXPECT_EQ(image, nullptr) << c.top << "," << c.bottom << "," << c.left << "," << c.right;
        if (image) gdImageDestroy(image);
    }
}

TEST_F(ImageWriter, FormatFollowsTheGifSetting) {
    struct Case { int gifMode; bool animated; bool gif; };
    // All six combinations: -1 lets the animated flag decide, 0 refuses GIF even for an animation,
    // and 1 forces it even for a still picture.
    const Case cases[] = {{-1, false, false}, {-1, true, true}, {0, true, false},
                          {0, false, false}, {1, false, true}, {1, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(UseGifFormat(static_cast<GifMode>(c.gifMode), c.animated), c.gif) << c.gifMode << " " << c.animated;
    }
}

TEST_F(ImageWriter, WritesPngAndGifThatDecodeToThePicture) {
    TempDir dir;
    // Row by row this is red and green, then a hole and blue.
    std::vector<uint32_t> picture = {0x00FF0000u, 0x0000FF00u, NoPixel, 0x000000FFu};
    // The image is handed over without a pointer being kept, so nothing in this test could destroy
    // it afterwards.
    WriteImageFile(MakeTrueColorImage(picture.data(), 0, 2, 2, output, nullptr), FileFormat::Png, dir.file("a.png"));
    auto png = testsupport::ReadImage(dir.file("a.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.words, (std::vector<uint32_t>{0x00FF0000u, 0x0000FF00u, TransparentBlack, 0x000000FFu}));

    WriteImageFile(MakeTrueColorImage(picture.data(), 0, 2, 2, output, nullptr), FileFormat::Gif, dir.file("a.gif"));
    auto gif = testsupport::ReadImage(dir.file("a.gif"));
    ASSERT_TRUE(gif.ok);
    // The GIF is compared pixel by pixel, not as a whole, because for the hole only the alpha
    // matters, whatever RGB its palette entry carries.
    EXPECT_EQ(gif.words[0], 0x00FF0000u);
    EXPECT_EQ(gif.words[3], 0x000000FFu);
    EXPECT_EQ(gif.words[2] >> 24, 127u);  // the hole stays transparent
}

// The GIF image made straight from the picture encodes to the very bytes of
// the one converted from the truecolour image: same palette order, margins,
// holes and partial alpha; a picture too rich for an exact palette still
// goes through gd's reduction.
TEST_F(ImageWriter, GifImageFromThePictureEncodesLikeTheTruecolourRoute) {
    struct Case {
        const char* name;
        int top, bottom, left, right;
        unsigned width, height;
        uint32_t (*pixel)(unsigned x, unsigned y);
    };
    // The 256-colour case uses i * 0x000101 + 1, which runs from 1 to 0x010000 and never gives 0.
    // The black of the margin is therefore a 257th colour. In the case of opaque black next to the
    // margins, picture and margin share the value 0 instead.
    const Case cases[] = {
        {"few colours, holes, margins", 2, 1, 3, 4, 9, 5,
         [](unsigned x, unsigned y) -> uint32_t {
             // The hole test comes first, so in column 8 the pixel at y = 2 is a hole (8 + 2 = 10)
             // and the other four have partial alpha.
             if ((x + y) % 5 == 0) return NoPixel;
             if (x == 8) return 0x40102030u;  // partial alpha
             return 0x00FF0000u | (x % 3) * 40u;
         }},
        {"no margins", 0, 0, 0, 0, 7, 3, [](unsigned x, unsigned y) -> uint32_t { return x * 0x010000u + y; }},
        {"opaque black next to the margins", 1, 1, 1, 1, 4, 4,
         [](unsigned x, unsigned) -> uint32_t { return x < 2 ? 0u : 0x00FFFFFFu; }},
        {"256 colours and a margin: one too many", 0, 0, 1, 0, 16, 16,
         [](unsigned x, unsigned y) -> uint32_t { return (y * 16 + x) * 0x000101u + 1; }},
        {"thousands of colours", 0, 2, 0, 0, 64, 64,
         [](unsigned x, unsigned y) -> uint32_t { return x * 0x040000u + y * 0x0400u + ((x + y) & 0xFF); }},
    };
    // Gives an empty vector if encoding produced nothing; the caller has to rule that out before
    // comparing two results.
    const auto gifBytes = [](gdImagePtr image) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(EncodeImageFile(image, FileFormat::Gif, bytes));
        return bytes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output.Padding = {c.top, c.bottom, c.left, c.right};
        std::vector<uint32_t> picture;
        for (unsigned y = 0; y < c.height; ++y)
            for (unsigned x = 0; x < c.width; ++x) picture.push_back(c.pixel(x, y));
        gdImagePtr direct = MakeGifImage(picture.data(), 0, c.width, c.height, output, nullptr);
        // The checks on the image itself come before it goes to gifBytes, after which the test
        // does not touch it again.
        ASSERT_NE(direct, nullptr);
        EXPECT_FALSE(gdImageTrueColor(direct));
        EXPECT_EQ(gdImageSX(direct), static_cast<int>(c.width) + c.left + c.right);
        EXPECT_EQ(gdImageSY(direct), static_cast<int>(c.height) + c.top + c.bottom);
        const auto expected =
            gifBytes(ToGifPaletteImage(MakeTrueColorImage(picture.data(), 0, c.width, c.height, output, nullptr)));
        // Without this, two failed encodings would compare as equal.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(gifBytes(direct), expected);
    }
    // The width would be INT_MAX + 1 + 1, so the direct route has to refuse it just as the
    // truecolour route does.
    output.Padding = {0, 0, INT_MAX, 1};
    const uint32_t one = 0x00112233u;
    EXPECT_EQ(MakeGifImage(&one, 0, 1, 1, output, nullptr), nullptr);  // too wide for an image
}

TEST_F(ImageWriter, UnwritableTargetIsReportedByItsNameAndKeepsNoTemporaryFile) {
    TempDir dir;
    // The directory "missing" is never created, so no file can be opened there. The message must
    // carry the name asked for, not that of a temporary.
    const std::string target = dir.file("missing/out.png");
    std::vector<uint32_t> picture(4, 0x00112233u);
    testing::internal::CaptureStderr();
    WriteImageFile(MakeTrueColorImage(picture.data(), 0, 2, 2, output, nullptr), FileFormat::Png, target);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), target + ": No such file or directory\n");
}

TEST(AtomicFile, ReplacesTheTargetOnlyWhenComplete) {
    TempDir dir;
    const std::string target = dir.file("f.bin");
    ASSERT_TRUE(WriteFileAtomically(target, "old", 3));
    ASSERT_TRUE(WriteFileAtomically(target, "newer", 5));
    EXPECT_EQ(testsupport::ReadFile(target), "newer");
    // Only the target remains in the directory: no temporary left behind.
    int entries = 0;
    // directory_iterator leaves out "." and "..", so a count of 1 is the target alone.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++entries; }
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, HardLinkReplacesAnExistingFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir.file("a"), "AAAA", 4));
    ASSERT_TRUE(WriteFileAtomically(dir.file("b"), "BB", 2));
    // The first name is the file to link to, the second the name that gets replaced.
    ASSERT_TRUE(ReplaceWithHardLink(dir.file("a"), dir.file("b")));
    EXPECT_EQ(testsupport::ReadFile(dir.file("b")), "AAAA");
    struct stat sa, sb;
    ASSERT_EQ(stat(dir.file("a").c_str(), &sa), 0);
    ASSERT_EQ(stat(dir.file("b").c_str(), &sb), 0);
    // Equal inode numbers prove a real link; a copy would have the same content but its own inode.
    EXPECT_EQ(sa.st_ino, sb.st_ino);
    // With no source to link to, the call fails and must not create the second name either.
    EXPECT_FALSE(ReplaceWithHardLink(dir.file("none"), dir.file("c")));
    EXPECT_FALSE(testsupport::FileExists(dir.file("c")));
}

// Counts the direct entries of a directory, subdirectories included but not entered.
size_t EntriesIn(const std::string& directory) {
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(directory)) { (void)e; ++entries; }
    return entries;
}

// A file written piece by piece is in place only once committed; one
// abandoned, or dropped unfinished, leaves the older file and no temporary.
TEST(AtomicFile, StreamedFileAppearsWhole) {
    TempDir dir;
    const std::string target = dir.file("anim.gif");
    ASSERT_TRUE(WriteFileAtomically(target, "old", 3));
    {
        AtomicFile file;
        ASSERT_TRUE(file.Open(target));
        EXPECT_TRUE(file.Write("fr", 2));
        // Bytes already accepted by Write must not be visible under the target name before Commit.
        EXPECT_EQ(testsupport::ReadFile(target), "old");
        file.Abandon();
    }
    {
        AtomicFile file;
        ASSERT_TRUE(file.Open(target));
        EXPECT_TRUE(file.Write("frames", 6));
    }  // never committed
    // Checked after both blocks, so a temporary left by either the abandoned or the dropped file
    // would raise the count to 2.
    EXPECT_EQ(testsupport::ReadFile(target), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    AtomicFile file;
    ASSERT_TRUE(file.Open(target));
    // Two writes must join into one content in call order, "fra" + "mes".
    EXPECT_TRUE(file.Write("fra", 3));
    EXPECT_TRUE(file.Write("mes", 3));
    EXPECT_FALSE(file.WriteFailed());
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(testsupport::ReadFile(target), "frames");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(AtomicFile, LinkingTwoNamesOfOneFileLeavesNoTemporary) {
    // After a links b, b and a are one file: linking again must not leave
    // the temporary link behind.
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir.file("a"), "AAAA", 4));
    ASSERT_TRUE(ReplaceWithHardLink(dir.file("a"), dir.file("b")));
    // POSIX rename does nothing and still reports success when both names are links to one file. A
    // temporary link renamed over the target would then stay, so both directions are tried.
    EXPECT_TRUE(ReplaceWithHardLink(dir.file("b"), dir.file("a")));
    EXPECT_TRUE(ReplaceWithHardLink(dir.file("a"), dir.file("b")));
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
    struct stat sa;
    ASSERT_EQ(stat(dir.file("a").c_str(), &sa), 0);
    // The link count would be 3 if a temporary link had survived anywhere, even outside this
    // directory.
    EXPECT_EQ(sa.st_nlink, 2u);
    EXPECT_EQ(testsupport::ReadFile(dir.file("b")), "AAAA");
}

TEST(AtomicFile, TargetNamesAsLongAsTheFileSystemAllowsAreWrittenAndLinked) {
    TempDir dir;
    // A temporary named by adding a suffix to the target's name would exceed the limit here,
    // although the target itself is allowed.
    const long nameMax = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    // This also stops the test when pathconf returns -1, before the value is cast to a string
    // length.
    ASSERT_GT(nameMax, 8);
    const std::string longest = dir.file(std::string(static_cast<size_t>(nameMax), 'n'));
    const std::string other = dir.file(std::string(static_cast<size_t>(nameMax), 'm'));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(WriteFileAtomically(longest, "data", 4));
    EXPECT_TRUE(ReplaceWithHardLink(longest, other));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testsupport::ReadFile(longest), "data");
    EXPECT_EQ(testsupport::ReadFile(other), "data");
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(AtomicFile, AnEmptyNameIsReportedLikePerror) {
    // perror with an empty prefix prints the system's text alone.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteFileAtomically("", "data", 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(std::strerror(ENOENT)) + "\n");
}

TEST(AtomicFile, FailedRenameRemovesTheTemporaryAndNamesTheTarget) {
    TempDir dir;
    const std::string target = dir.file("d");
    std::filesystem::create_directory(target);  // a file cannot be renamed over it
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteFileAtomically(target, "data", 4));
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind from position 0 tests for a prefix only, so the system's text after the name is left
    // open.
    EXPECT_EQ(err.rfind(target + ": ", 0), 0u) << err;
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++entries; }
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST(AtomicFile, WriteFailingPartWayKeepsTheOldFile) {
    // A file-size limit makes write() fail after a few bytes, as a full disk would.
    TempDir dir;
    const std::string target = dir.file("f");
    ASSERT_TRUE(WriteFileAtomically(target, "old", 3));
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ ends the process by default. Once it is ignored, write() fails with EFBIG instead,
    // which is the "File too large" expected below.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; an ordinary user could not raise the hard limit again.
    small.rlim_cur = 256;  // room for the captured message, not for the data
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const std::string data(4096, 'x');
    const bool ok = WriteFileAtomically(target, data.data(), data.size());
    const std::string err = testing::internal::GetCapturedStderr();
    // Limit and handler are put back before the first EXPECT, so that a failing check leaves
    // neither in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, target + ": File too large\n");
    EXPECT_EQ(testsupport::ReadFile(target), "old");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++entries; }
    EXPECT_EQ(entries, 1);
}

}  // namespace

namespace {

// Runs `body` without the super-user's right to write anywhere: as user
// nobody when the tests run as root (seteuid, undone afterwards), as the
// user itself otherwise.
template <typename Body>
void AsOrdinaryUser(Body body) {
    // seteuid changes only the effective user. The real user stays root, which is what allows the
    // switch back to 0 after the body.
    const bool root = geteuid() == 0;
    if (root) {
        // A failed ASSERT returns from this function alone: the body is skipped and the calling
        // test carries on.
        ASSERT_EQ(seteuid(65534), 0);
    }
    body();
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
}

TEST(AtomicFile, AReadOnlyFileIsNotReplacedAndAReplacedFileKeepsItsPermissions) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // writable for whoever runs the body
    const std::string shared = dir.file("shared.png"), locked = dir.file("locked.png");
    ASSERT_TRUE(WriteFileAtomically(shared, "old", 3));
    ASSERT_TRUE(WriteFileAtomically(locked, "old", 3));
    ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    // Each flag starts at the opposite of what is expected, so the checks fail if the body never
    // ran.
    bool sharedWritten = false, lockedWritten = true, lockedLinked = true;
    std::string err;
    AsOrdinaryUser([&] {
        testing::internal::CaptureStderr();
        sharedWritten = WriteFileAtomically(shared, "new", 3);
        // Renaming over a file needs write permission on its directory, not on the file. In this
        // 0777 directory a bare rename would succeed, so the refusal has to come from looking at
        // the target's own permissions.
        lockedWritten = WriteFileAtomically(locked, "new", 3);
        lockedLinked = ReplaceWithHardLink(shared, locked);
        err = testing::internal::GetCapturedStderr();
    });
    EXPECT_TRUE(sharedWritten);
    EXPECT_EQ(testsupport::ReadFile(shared), "new");
    struct stat st;
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);  // not the 0644 a new file gets under the usual umask

    EXPECT_FALSE(lockedWritten);
    EXPECT_FALSE(lockedLinked);
    // Two calls are refused but exactly one line is expected, so only one of them may print a
    // message.
    EXPECT_EQ(err, locked + ": Permission denied\n");
    EXPECT_EQ(testsupport::ReadFile(locked), "old");
    ASSERT_EQ(stat(locked.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

}  // namespace
