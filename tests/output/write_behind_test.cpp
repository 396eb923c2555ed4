#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gd.h>

#include "output/image_writer.h"
#include "output/write_behind.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

// A palette image whose encoding takes longer the larger `size` is, with a
// colour of its own so that every file differs.
gdImagePtr PaletteImage(int size, int shade) {
    gdImagePtr image = gdImageCreate(size, size);
    const int colour = gdImageColorAllocate(image, shade, 255 - shade, 7);
    const int other = gdImageColorAllocate(image, 1, 2, 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) gdImageSetPixel(image, x, y, (x * 7 + y * 3) % 5 ? colour : other);
    return image;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Big images first, small ones after: the later ones are encoded before the
// earlier, and still every line, file and failure comes out in the order
// the images were handed over.
TEST(WriteBehind, LinesFilesAndFailuresComeOutInTheOrderHandedOver) {
    TempDir dir;
    struct Case {
        const char* name;  // under the temporary directory
        int size;          // 0: no image (the writer could not make one)
        bool written;
    };
    const std::vector<Case> cases = {
        {"0.gif", 900, true},       {"1.gif", 600, true}, {"missing/2.gif", 40, false}, {"3.gif", 20, true},
        {"4.gif", 0, false},        {"5.png", 300, true}, {"6.gif", 10, true},          {"7.gif", 500, true},
        {"missing/8.png", 5, false},
    };
    std::string expected;
    testing::internal::CaptureStderr();
    {
        WriteBehind writer(3);
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const std::string path = dir.file(c.name);
            const std::string line = "line " + std::to_string(i) + "\n";
            expected += line;
            if (c.size == 0) expected += "framefuse: " + path + ": cannot make an image this large\n";
            else if (!c.written) expected += path + ": No such file or directory\n";
            const FileFormat format = path.back() == 'f' ? FileFormat::Gif : FileFormat::Png;
            writer.MakeRoom(false);
            writer.Start(line, c.size ? PaletteImage(c.size, static_cast<int>(i) * 20) : nullptr, format, path);
        }
        writer.Wait();
        EXPECT_EQ(writer.failures(), 3u);
        EXPECT_TRUE(writer.lastFailed());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);

    // Each file holds what writing it on the spot gives.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (!c.written) continue;
        const std::string path = dir.file(c.name);
        const std::string reference = dir.file(std::string("ref-") + c.name);
        ASSERT_TRUE(WriteImageFile(PaletteImage(c.size, static_cast<int>(i) * 20), path.back() == 'f' ? FileFormat::Gif : FileFormat::Png, reference));
        EXPECT_EQ(Contents(path), Contents(reference)) << c.name;
    }
}

// Wait returns only when everything is written; a writer that is never
// handed anything starts no threads and waits for nothing.
TEST(WriteBehind, WaitMeansWrittenAndLastFailedFollowsTheLastWrite) {
    TempDir dir;
    WriteBehind idle(2);
    idle.Wait();
    EXPECT_EQ(idle.failures(), 0u);

    WriteBehind writer(2);
    testing::internal::CaptureStderr();
    writer.Start("", PaletteImage(10, 1), FileFormat::Gif, dir.file("missing/a.gif"));
    writer.Wait();
    EXPECT_TRUE(writer.lastFailed());
    for (int i = 0; i < 4; ++i) writer.Start("", PaletteImage(400, i), FileFormat::Gif, dir.file("b" + std::to_string(i) + ".gif"));
    writer.Wait();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(writer.lastFailed());
    EXPECT_EQ(writer.failures(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Contents(dir.file("b" + std::to_string(i) + ".gif")).empty()) << i;
}

TEST(WriteBehind, EncodersFollowTheThreadsWithinBounds) {
    struct Case {
        int threads;
        unsigned encoders;
    };
    for (const Case& c : {Case{1, 1}, Case{4, 1}, Case{8, 2}, Case{15, 3}, Case{64, 3}})
        EXPECT_EQ(WriteBehind::EncodersFor(c.threads), c.encoders) << c.threads;
}
