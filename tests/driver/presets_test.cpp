// Presets expand textually before scanning, in place of --preset.
#include <gtest/gtest.h>

#include "driver/presets.h"
#include "tests/driver/parse_helper.h"

namespace {

// The preset is replaced where it stands: its options land between -v and x.png, and the program
// name stays first.
TEST(Presets, BothSpellingsExpandToTheSameArguments) {
    const std::vector<std::string> expected = {"framefuse", "-v", "--dm", "8x8", "--dc", "16", "-Dkv", "--dr", "1",
                                               "x.png"};
    // Shared by both calls, so the single check at the end covers both spellings.
    OptionResult result;
    EXPECT_EQ(ExpandPresets({"framefuse", "-v", "--preset", "fastdither", "x.png"}, result), expected);
    EXPECT_EQ(ExpandPresets({"framefuse", "-v", "--preset=fastdither", "x.png"}, result), expected);
    EXPECT_FALSE(result.exitRequested);
}

// Since a preset becomes ordinary options, the last one given wins. lowdither sets a count of 3:
// --dc 4 after it yields 4, while --dc 4 before it is overwritten and yields 3. The matrix, method
// and change limit come from the preset and survive the later --dc.
TEST(Presets, LaterOptionsOverrideThePresetAndEarlierOnesAreOverridden) {
    const DitherSettings later = ParseArgs({"--preset=lowdither", "--dc", "4"}).parsed.settings.dither;
    EXPECT_EQ(later.DithCount, 4u);
    EXPECT_EQ(later.DitherMatrixWidth, 32);
    EXPECT_EQ(static_cast<int>(later.DitherMethod), 2);
    EXPECT_EQ(later.DitherMaxChanges, -1);
    EXPECT_EQ(ParseArgs({"--dc", "4", "--preset", "lowdither"}).parsed.settings.dither.DithCount, 3u);
}

TEST(Presets, PalettePresetsAppendFixedPalettesInOrder) {
    const ParseOutcome o = ParseArgs({"--preset=c64palette", "--preset", "monopalette"});
    EXPECT_EQ(o.err, "");
    ASSERT_EQ(o.parsed.settings.palette.QuantizeSteps.size(), 2u);
    ASSERT_EQ(o.parsed.settings.palette.QuantizeSteps[0].colours.size(), 16u);
    EXPECT_EQ(o.parsed.settings.palette.QuantizeSteps[0].colours[2], 0x894036u);
    EXPECT_EQ(o.parsed.settings.palette.QuantizeSteps[1].colours, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
}

// Walks the table itself, so a newly added preset is covered without touching this test.
TEST(Presets, EveryPresetParsesWithoutComplaint) {
    for (const auto& [name, preset] : PresetTable) {
        const ParseOutcome o = ParseArgs({"--preset=" + name});
        EXPECT_EQ(o.err, "") << name;
        EXPECT_FALSE(o.parsed.result.exitRequested) << name;
    }
}

// An unknown name requests exit but does not stop the parsing, so the bad -l0 further on is still
// reported in the same run.
TEST(Presets, UnknownNamesAreCaseSensitiveAndEndTheRunAfterParsing) {
    const ParseOutcome o = ParseArgs({"--preset", "C64palette", "-l0", "--preset=dither"});
    // rfind with position 0 can match only at the very start, so this message has to precede the
    // scanner's.
    EXPECT_EQ(o.err.rfind("framefuse: Unknown preset: C64palette\n", 0), 0u);
    // the untouched --preset is the scanner's to report; its name is a file
    EXPECT_NE(o.err.find("preset"), std::string::npos);
    EXPECT_NE(o.err.find("framefuse: Bad loop length: 0\n"), std::string::npos);
    EXPECT_TRUE(o.parsed.result.exitRequested);
    EXPECT_EQ(o.parsed.result.exitStatus, 1);
    EXPECT_EQ(o.parsed.files, std::vector<std::string>{"C64palette"});
    // the later, known preset was still expanded
    EXPECT_EQ(static_cast<int>(o.parsed.settings.dither.DitherMethod), 2);
}

// With no name after it there is nothing to expand: the arguments come back unchanged and no exit
// is requested.
TEST(Presets, LonePresetAtTheEndReachesTheScanner) {
    OptionResult result;
    EXPECT_EQ(ExpandPresets({"framefuse", "--preset"}, result), (std::vector<std::string>{"framefuse", "--preset"}));
    EXPECT_FALSE(result.exitRequested);
}

}  // namespace
