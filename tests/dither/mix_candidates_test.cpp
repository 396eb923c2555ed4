#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dither/dither_palette.h"
#include "dither/mix_candidates.h"

namespace {

DitherSettings Defaults(DitherMethod method = DitherMethod::Vantor1Iterative) {
    DitherSettings s;
    s.DitherMethod = method;
    s.DithCount = 32;  // as the driver completes it for the 8x8x1 matrix
    return s;
}

DitherPalette Build(const std::vector<uint32_t>& words, const DitherSettings& s, ColorComparer comparer = {}) {
    std::map<uint32_t, uint32_t> histogram;
    for (uint32_t w : words) histogram[w] = 1;
    return BuildDitherPalette(histogram, histogram.size(), s, comparer);
}

std::vector<std::vector<unsigned>> MembersOf(const DitherPalette& p) {
    std::vector<std::vector<unsigned>> m;
    for (const MixCandidate& c : p.mixCandidates) m.push_back(c.members);
    return m;
}

TEST(MixCandidates, BlackAndWhite) {
    // Range = average = max = 255000, so the threshold allows the pair.
    const DitherPalette p = Build({0x000000, 0xFFFFFF}, Defaults());
    ASSERT_EQ(p.mixCandidates.size(), 3u);
    EXPECT_EQ(MembersOf(p), (std::vector<std::vector<unsigned>>{{0}, {0, 1}, {1}}));
    EXPECT_EQ(p.mixCandidates[1].colour.word, 0x808080u);
    // The channels are the exact averages, not recomputed from the word.
    EXPECT_EQ(p.mixCandidates[1].colour.r, 0.5f);
    EXPECT_EQ(p.tree.count(), 3u);

    DitherSettings none = Defaults();
    none.DitherContrast = 0;  // threshold 0: single colours only
    EXPECT_EQ(MembersOf(Build({0x000000, 0xFFFFFF}, none)), (std::vector<std::vector<unsigned>>{{0}, {1}}));
}

TEST(MixCandidates, RepeatedMembersWithAllowSame) {
    // --dithcombine 1,4,2: a changes limit on the command line allows repeats.
    DitherSettings s = Defaults();
    s.DitherContrast = 1;
    s.DitherRecursionLimit = 4;
    s.DitherMaxChanges = 2;
    s.DitherAllowSame = true;
    const auto members = MembersOf(Build({0x000000, 0xFFFFFF}, s));
    // Black repeated rounds to black and is not a candidate, but its
    // extensions are: black, black, white is.
    EXPECT_EQ(members.front(), (std::vector<unsigned>{0}));
    EXPECT_EQ(std::count(members.begin(), members.end(), std::vector<unsigned>{0, 0}), 0);
    EXPECT_EQ(std::count(members.begin(), members.end(), std::vector<unsigned>{0, 0, 1}), 1);
    EXPECT_EQ(std::count(members.begin(), members.end(), std::vector<unsigned>{0, 0, 0, 1}), 1);
    // Two repeats exhaust the budget of 2: no mix holds three equal steps.
    EXPECT_EQ(std::count(members.begin(), members.end(), std::vector<unsigned>{0, 0, 0, 0}), 0);
    for (const auto& m : members) EXPECT_LE(m.size(), 4u);
}

TEST(MixCandidates, EqualLumaMixesAtContrastZero) {
    // Threshold 0 still lets colours of equal luma mix: here two words that
    // differ only in alpha. Luma order: 0 (grey), 2 (translucent grey), 1.
    DitherSettings s = Defaults();
    s.DitherContrast = 0;
    const DitherPalette p = Build({0x00404040, 0x10404040, 0x00FFFFFF}, s);
    EXPECT_EQ(MembersOf(p), (std::vector<std::vector<unsigned>>{{0}, {0, 2}, {2}, {1}}));
    EXPECT_EQ(p.mixCandidates[1].colour.word, 0x08404040u);
}

TEST(MixCandidates, EffectiveLimits) {
    struct Case {
        DitherMethod method;
        unsigned count, combination;
        int changes;
        unsigned wantCombination, wantChanges;
    };
    const Case cases[] = {
        {DitherMethod::Vantor1, 32, 0, 0, 32, 4},
        {DitherMethod::Vantor1, 3, 0, 0, 3, 3},
        {DitherMethod::Vantor1Iterative, 32, 0, 0, 8, 3},
        {DitherMethod::Vantor1Iterative, 5, 0, 0, 3, 3},
        {DitherMethod::Vantor1Iterative, 2, 0, 0, 2, 2},
        {DitherMethod::Vantor2, 1, 0, 0, 1, 1},
        {DitherMethod::Vantor3, 32, 0, 0, 2, 2},
        {DitherMethod::Vantor2, 32, 5, 0, 5, 3},           // changes from the given combination limit
        {DitherMethod::Vantor1, 32, 0, -1, 32, 4294967295u},  // unlimited stays unlimited
    };
    for (const Case& c : cases) {
        DitherSettings s = Defaults(c.method);
        s.DithCount = c.count;
        s.DitherRecursionLimit = c.combination;
        s.DitherMaxChanges = c.changes;
        const MixLimits l = EffectiveMixLimits(s);
        EXPECT_EQ(l.combinationLimit, c.wantCombination) << static_cast<int>(c.method) << " " << c.count;
        EXPECT_EQ(l.changesLimit, c.wantChanges) << static_cast<int>(c.method) << " " << c.count;
    }
}

TEST(MixCandidates, ThresholdFromContrastAndListings) {
    // Lumas 0, 29070 (blue), 255000 (white): range 255000, average 127500,
    // max 225930. Contrast 1.5 gives 127500 + 98430 * 0.5 = 176715: black and
    // blue mix, blue and white do not.
    DitherSettings s = Defaults();
    s.DitherContrast = 1.5;
    s.Verbosity = 3;
    testing::internal::CaptureStdout();
    const DitherPalette p = Build({0x000000, 0x0000FF, 0xFFFFFF}, s);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(MembersOf(p), (std::vector<std::vector<unsigned>>{{0}, {0, 1}, {1}, {2}}));
    EXPECT_NE(out.find("Luma[  1]:  29070 (  1 = #0000FF)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Average: 127500, max: 225930, total: 255000, threshold: 176715\n"), std::string::npos);
    EXPECT_NE(out.find("Calculating palette-color combinations... \nCandidate 0, 000000(0.0000,0.0000,0.0000):  000000\n"
                       "Candidate 1, 000080(0.0000,0.0000,0.5000):  000000 0000FF\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Done.\nPalette-color combinations chosen for dithering: 1:3 2:1 -- total: 4\n"
                       "Palette search trees created.\n"),
              std::string::npos)
        << out;

    // Contrast 3 allows every combination; Vantor1's automatic threshold is
    // the largest gap (225930), which also lets black and blue mix but not
    // blue and white (225930 is exactly their gap: allowed, not above).
    DitherSettings v1 = Defaults(DitherMethod::Vantor1);
    v1.DithCount = 3;
    const auto m = MembersOf(Build({0x000000, 0x0000FF, 0xFFFFFF}, v1));
    EXPECT_EQ(std::count(m.begin(), m.end(), std::vector<unsigned>{1, 2}), 1);
    EXPECT_EQ(std::count(m.begin(), m.end(), std::vector<unsigned>{0, 1, 2}), 0);  // 0 and 2 too far apart
}

TEST(DitherPalette, LimitKeepsTheMostUsedColours) {
    const std::map<uint32_t, uint32_t> histogram = {{0x000001, 5}, {0x000002, 9}, {0x000003, 5}, {0x000004, 1}};
    DitherSettings s = Defaults();
    const DitherPalette top = BuildDitherPalette(histogram, 3, s, {});
    std::vector<uint32_t> words;
    for (const ColorInfo& c : top.palette) words.push_back(c.word);
    // Most used first; equal counts in ascending word order.
    EXPECT_EQ(words, (std::vector<uint32_t>{0x000002, 0x000001, 0x000003}));

    const DitherPalette all = BuildDitherPalette(histogram, 4, s, {});
    words.clear();
    for (const ColorInfo& c : all.palette) words.push_back(c.word);
    EXPECT_EQ(words, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_NE(top.generation, all.generation);
}

TEST(DitherPalette, NoTreeForOtherSearches) {
    // CIE94 and Vantor2 search no tree.
    EXPECT_TRUE(Build({0x000000, 0xFFFFFF}, Defaults(), {DeltaEMethod::CIE94, 1.0}).tree.empty());
    EXPECT_TRUE(Build({0x000000, 0xFFFFFF}, Defaults(DitherMethod::Vantor2)).tree.empty());
    EXPECT_FALSE(Build({0x000000, 0xFFFFFF}, Defaults(DitherMethod::Vantor3), {DeltaEMethod::CIE76, 1.0}).tree.empty());
    EXPECT_TRUE(Build({}, Defaults()).mixCandidates.empty());
}

}  // namespace

namespace {

TEST(MixCandidates, WhetherTheyFitIsKnownBeforeAnyIsMade) {
    const std::vector<uint32_t> greys = {0x000000, 0x303030, 0x606060, 0x909090, 0xC0C0C0, 0xF0F0F0};
    const std::vector<uint32_t> mixed = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x30C0F0,
                                         0xF0F0F0, 0x603090, 0x90F030, 0xC03060, 0x3090C0, 0xFFFFFF};
    struct Case {
        double contrast;
        unsigned recursion;
        int changes;
        bool allowSame;
        DitherMethod method;
    };
    const Case cases[] = {
        {-1, 0, 0, false, DitherMethod::Vantor1Iterative},  // automatic
        {-1, 0, 0, false, DitherMethod::Vantor1},
        {-1, 0, 0, false, DitherMethod::Vantor3},
        {3, 6, 0, false, DitherMethod::Vantor1Iterative},  // every colour with every other
        {1.5, 4, 0, false, DitherMethod::Vantor2},
        {0.5, 5, 0, false, DitherMethod::Vantor1Iterative},
        {3, 4, 2, true, DitherMethod::Vantor1Iterative},     // repeats, with a budget that runs out
        {3, 5, -1, true, DitherMethod::Vantor1Iterative},    // repeats without limit
        {2.5, 12, 1, true, DitherMethod::Vantor1Iterative},  // longer than the palette
    };
    for (const auto& words : {greys, mixed}) {
        for (const Case& c : cases) {
            DitherSettings s = Defaults(c.method);
            s.DitherContrast = c.contrast;
            s.DitherRecursionLimit = c.recursion;
            s.DitherMaxChanges = c.changes;
            s.DitherAllowSame = c.allowSame;
            const DitherPalette p = Build(words, s);
            const double made = static_cast<double>(p.mixCandidates.size());
            const std::string which = std::to_string(words.size()) + " colours, contrast " +
                                      std::to_string(c.contrast) + ", limit " + std::to_string(c.recursion) +
                                      ", changes " + std::to_string(c.changes);
            double counted = 0;
            // Room for exactly as many as are made: they fit, whether the
            // bound or the count tells.
            EXPECT_TRUE(MixCandidatesFit(p.palette, p.comparer, s, made, counted)) << which;
            EXPECT_LE(counted, made) << which;
            // One fewer: they do not, counted up to one beyond the room.
            EXPECT_FALSE(MixCandidatesFit(p.palette, p.comparer, s, made - 1, counted)) << which;
            EXPECT_EQ(counted, made) << which;
            // Plenty of room: the bound alone settles it, and it is one.
            EXPECT_TRUE(MixCandidatesFit(p.palette, p.comparer, s, 1e18, counted)) << which;
            EXPECT_GE(counted, made) << which;
        }
    }
}

TEST(MixCandidates, ACountBeyondAnyMemoryIsFoundWithoutMakingThem) {
    // 32 colours all within reach of each other, up to 16 members each: the
    // sum of C(32, m) for m = 1..16, as the bound gives it.
    std::vector<ColorInfo> palette;
    for (uint32_t i = 0; i < 32; ++i) palette.push_back(MakeColorInfo(i * 0x070707u, ColorComparer{}));
    DitherSettings s = Defaults();
    s.DitherContrast = 3;
    s.DitherRecursionLimit = 16;
    s.DitherMaxChanges = -1;
    double counted = 0;
    EXPECT_TRUE(MixCandidatesFit(palette, ColorComparer{}, s, 1e18, counted));
    EXPECT_EQ(counted, 2448023842.0);
    // Room for a million: the count stops just beyond it.
    EXPECT_FALSE(MixCandidatesFit(palette, ColorComparer{}, s, 1e6, counted));
    EXPECT_EQ(counted, 1e6 + 1);
    s.DitherAllowSame = true;
    EXPECT_FALSE(MixCandidatesFit(palette, ColorComparer{}, s, 1e6, counted));
    EXPECT_TRUE(MixCandidatesFit({}, ColorComparer{}, s, 0, counted));
}

}  // namespace
