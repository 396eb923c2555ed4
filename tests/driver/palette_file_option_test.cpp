// Palette files named by --quantize: read into a fixed-palette step, with
// the notices and refusals of the option.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/driver/parse_helper.h"
#include "tests/support/test_support.h"

namespace {

TEST(PaletteFile, ThroughQuantize) {
    testsupport::TempDir dir;
    testsupport::WritePalettedImage(dir.file("p.png"), false);
    testsupport::WritePng(dir.file("true.png"), {0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000}, 2, 2);
    std::ofstream(dir.file("text")) << "plain text\n";

    ParseOutcome o = ParseArgs({"-v", "-Q", dir.file("p.png")});
    EXPECT_EQ(o.err, "Loaded 3 colors from " + dir.file("p.png") + "\nAdding fixed palette of 3 colors\n");
    ASSERT_EQ(o.parsed.settings.palette.QuantizeSteps.size(), 1u);
    EXPECT_EQ(o.parsed.settings.palette.QuantizeSteps[0].colours.size(), 3u);
    EXPECT_FALSE(o.parsed.result.exitRequested);

    o = ParseArgs({"-Q", dir.file("true.png")});
    EXPECT_EQ(o.err, dir.file("true.png") +
                         ": Not a paletted picture! Will hastily use libGD to make a 256-color palette out of it "
                         "regardless.\n");
    ASSERT_EQ(o.parsed.settings.palette.QuantizeSteps.size(), 1u);
    // the library's own quantiser only approximates the three colours
    const auto& table = o.parsed.settings.palette.QuantizeSteps[0].colours;
    ASSERT_EQ(table.size(), 3u);
    int reddish = 0;
    for (uint32_t c : table) reddish += (c >> 16 & 0xFF) > 0xF0 && (c >> 8 & 0xFF) < 0x10 && (c & 0xFF) < 0x10;
    EXPECT_EQ(reddish, 1);

    o = ParseArgs({"-Q", dir.file("text"), "-Qd,4"});
    EXPECT_TRUE(o.parsed.result.exitRequested);
    EXPECT_EQ(o.parsed.result.exitStatus, 1);
    ASSERT_EQ(o.parsed.settings.palette.QuantizeSteps.size(), 1u);  // only the -Qd,4 step
    EXPECT_EQ(static_cast<int>(o.parsed.settings.palette.QuantizeSteps[0].method), 1);

    // a directory is not a palette file: the other forms are tried
    o = ParseArgs({"-Q", dir.path()});
    EXPECT_EQ(o.err, "framefuse: Invalid parameter to -Q: " + dir.path() + "\n");
}

}  // namespace
