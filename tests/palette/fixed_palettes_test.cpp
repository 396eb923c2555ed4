// Fixed palettes: the regular grid and palette files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>

#include "palette/fixed_palettes.h"
#include "tests/support/test_support.h"

namespace {

// Checks the two sources of fixed palettes. The grid tests compare MakeGridPalette with full
// colour lists or, through Channel, with the distinct values one channel takes. The file tests
// write small images into a temporary directory, load them with LoadPaletteFile and check the
// colours or, for files that must be refused, the status and the message on the error stream.
std::set<uint32_t> Channel(const std::vector<uint32_t>& colours, int shift) {
    std::set<uint32_t> values;
    for (uint32_t c : colours) values.insert((c >> shift) & 0xFF);
    return values;
}

TEST(GridPalette, CornersInRedGreenBlueOrder) {
    // Blue changes fastest and red slowest, so with two levels each the index is 4 * red + 2 *
    // green + blue: entry 4 is pure red.
    EXPECT_EQ(MakeGridPalette(2, 2, 2, 1), (std::vector<uint32_t>{0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000,
                                                                 0xFF00FF, 0xFFFF00, 0xFFFFFF}));
}

TEST(GridPalette, LevelsRoundHalfUp) {
    const auto c = MakeGridPalette(6, 8, 5, 1);
    ASSERT_EQ(c.size(), 240u);
    EXPECT_EQ(Channel(c, 16), (std::set<uint32_t>{0, 51, 102, 153, 204, 255}));
    // Level i of n is i * 255 / (n - 1), rounded: level 2 of 8 is 510 / 7 = 72.86, so 73.
    EXPECT_EQ(Channel(c, 8), (std::set<uint32_t>{0, 36, 73, 109, 146, 182, 219, 255}));
    // The middle level of five is exactly 127.5 and becomes 128, the one value here that shows
    // halves going up.
    EXPECT_EQ(Channel(c, 0), (std::set<uint32_t>{0, 64, 128, 191, 255}));
}

TEST(GridPalette, IntensityLevelsTakeTheirOwnSlice) {
    // Two intensity levels split the range into 0..127 and 128..255. Each slice holds a complete
    // 2x2x2 grid, the darker one first.
    EXPECT_EQ(MakeGridPalette(2, 2, 2, 2),
              (std::vector<uint32_t>{0x000000, 0x00007F, 0x007F00, 0x007F7F, 0x7F0000, 0x7F007F, 0x7F7F00, 0x7F7F7F,
                                     0x808080, 0x8080FF, 0x80FF80, 0x80FFFF, 0xFF8080, 0xFF80FF, 0xFFFF80, 0xFFFFFF}));
    EXPECT_TRUE(MakeGridPalette(2, 2, 2, 0).empty());
}

// More levels than values: each level is a single value, repeated, and no
// channel leaves 0..255.
TEST(GridPalette, ManyLevelsRepeatOneValuePerLevel) {
    const auto c = MakeGridPalette(3, 2, 2, 1000);
    ASSERT_EQ(c.size(), 12000u);
    for (size_t level = 0; level < 1000; ++level) {
        // Levels 0 to 3 all give 0, level 4 gives 1024 / 1000 = 1, and level 999 gives 255. With a
        // slice only one value wide, all twelve colours of the level are the same grey.
        const uint32_t v = static_cast<uint32_t>(level * 256 / 1000);
        for (size_t k = 0; k < 12; ++k) EXPECT_EQ(c[level * 12 + k], v << 16 | v << 8 | v) << level;
    }
}

TEST(PaletteFile, ReadsTheColourTableInOrderWithAlpha) {
    testsupport::TempDir dir;
    std::vector<uint32_t> colours;
    int status = 0;
    for (bool gif : {false, true}) {
        const std::string path = dir.file(gif ? "p.gif" : "p.png");
        testsupport::WritePalettedImage(path, gif);
        ASSERT_TRUE(LoadPaletteFile(path, &colours, &status, false)) << path;
        // A file's table may be longer than the colours put in, since GIF tables have a power of
        // two as their size. Only the first three are compared, and this keeps begin() + 3 within
        // the vector.
        ASSERT_GE(colours.size(), 3u) << path;
        EXPECT_EQ(std::vector<uint32_t>(colours.begin(), colours.begin() + 3),
                  (std::vector<uint32_t>{0x0A141E, 0xFF0080, 0x010203})) << path;
    }
    // The PNG writer may move translucent entries to the front; the alpha
    // byte must come along with its colour.
    testsupport::WritePalettedImage(dir.file("alpha.png"), false, 100);
    ASSERT_TRUE(LoadPaletteFile(dir.file("alpha.png"), &colours, &status, false));
    // Compared as sets because the order may differ. The alpha of 100 is 0x64 in the top byte, and
    // it must sit on 0x010203.
    EXPECT_EQ(std::set<uint32_t>(colours.begin(), colours.end()),
              (std::set<uint32_t>{0x0A141E, 0xFF0080, 0x64010203}));
}

TEST(PaletteFile, FailuresReportAndGiveTheirStatus) {
    testsupport::TempDir dir;
    std::ofstream(dir.file("text")) << "hello, not a picture\n";
    std::vector<uint32_t> colours;
    int status = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadPaletteFile(dir.file("text"), &colours, &status, false));
    EXPECT_FALSE(LoadPaletteFile(dir.file("missing"), &colours, &status, false));
    const std::string err = testing::internal::GetCapturedStderr();
    // Both calls write to the same status, so this is the missing file's, the later of the two.
    EXPECT_EQ(status, ENOENT);
    EXPECT_NE(err.find(dir.file("text") + ": Not a PNG, GIF or WBMP file! Cannot read palette.\n"), std::string::npos);
    // Only the start is compared, as the system's own wording for the error can differ.
    EXPECT_NE(err.find(dir.file("missing") + ": "), std::string::npos);
}

TEST(PaletteFile, FilesAnnouncingMorePixelsThanTheyHoldAreRefused) {
    testsupport::TempDir dir;
    // Found by fuzzing: twelve bytes announcing a bitmap of some 2^31 pixels,
    // which the image library allocated and filled (over 3 GB) before giving up.
    const unsigned char huge[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x77, 0xEE, 0xBB, 0x77};
    // A complete 3x2 black-and-white WBMP, and the same one row short.
    const unsigned char whole[] = {0x00, 0x00, 0x03, 0x02, 0xA0, 0x40};
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    // Also found by fuzzing: a GIF of 27 bytes announcing a 48710x40646
    // image, which the reader allocated in full (over 1 GB) before failing.
    const unsigned char sparseGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x08, 0xFE, 0xFF, 0xFF, 0x1D, 0xF9, 0xF9, 0x04, 0x2C, 0x00, 0x00, 0x47, 0x49, 0x46, 0xBE, 0xC6, 0x9E, 0xF7, 0xFE, 0xFF, 0xA8};
    // The lengths are given explicitly because the bytes contain zeros, at which a string built
    // from a bare pointer would end.
    const Case cases[] = {
        {"huge.wbmp", std::string(reinterpret_cast<const char*>(huge), sizeof huge), false},
        {"sparse.gif", std::string(reinterpret_cast<const char*>(sparseGif), sizeof sparseGif), false},
        {"whole.wbmp", std::string(reinterpret_cast<const char*>(whole), sizeof whole), true},
        {"short.wbmp", std::string(reinterpret_cast<const char*>(whole), sizeof whole - 1), false},
    };
    for (const Case& c : cases) {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before it is loaded.
        std::ofstream(dir.file(c.name), std::ios::binary) << c.bytes;
        std::vector<uint32_t> colours;
        int status = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadPaletteFile(dir.file(c.name), &colours, &status, false), c.readable) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.readable) {
            // The complete bitmap shows that the size check does not turn away valid files; its
            // palette is white, then black.
            EXPECT_EQ(colours, (std::vector<uint32_t>{0xFFFFFF, 0x000000})) << c.name;
        } else {
            // A file that exists but holds no usable picture gives 1, unlike a missing one, which
            // gives the system's error number.
            EXPECT_EQ(status, 1) << c.name;
            EXPECT_EQ(err, dir.file(c.name) + ": Not a PNG, GIF or WBMP file! Cannot read palette.\n");
        }
    }
}

}  // namespace
