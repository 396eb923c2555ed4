// The Vantor2 index must choose exactly the steps that measuring every
// candidate and multiplier chooses: whole plans made both ways must be
// equal, over palettes with mixes of several member counts, transparent
// colours and coarse palettes full of equally near steps.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "dither/dither_palette.h"
#include "dither/plans.h"
#include "tests/support/test_support.h"

namespace {

TEST(Vantor2Index, PlansEqualThoseOfTheFullScan) {
    std::mt19937 random(99);
    unsigned plans = 0;
    for (int round = 0; round < 18; ++round) {
        const unsigned colours = 1 + random() % (round % 3 == 0 ? 4 : 40);
        // Coarse palettes make many ties; some have transparent colours.
        const auto histogram =
            testsupport::RandomColours(random, colours, round % 3 == 1 ? 0xC0C0C0 : 0xFFFFFF, round % 4 == 2);
        DitherSettings s;
        s.DitherMethod = DitherMethod::Vantor2;
        s.DithCount = 1 + random() % 40;
        if (round % 5 == 4) {  // nearly every combination, of up to three colours
            s.DitherContrast = 2.5;
            s.DitherRecursionLimit = 3;
        }
        DitherPalette indexed = BuildDitherPalette(histogram, histogram.size(), s, {});
        ASSERT_TRUE(indexed.vantor2) << round;
        DitherPalette scanned = indexed;
        scanned.vantor2.reset();
        for (int q = 0; q < 150; ++q) {
            uint32_t w = random() & 0xFFFFFF;
            if (q % 4 == 0) w &= 0xE0E0E0;
            if (q % 9 == 0) w |= static_cast<uint32_t>(random() % 256) << 24;  // with alpha, also above 127
            if (q % 7 == 0) w = indexed.palette[random() % indexed.palette.size()].word;
            ColorInfo target = MakeColorInfo(w, indexed.comparer);
            ASSERT_EQ(MakeMixingPlan(target, indexed, s), MakeMixingPlan(target, scanned, s))
                << std::hex << w << std::dec << " round " << round << " count " << s.DithCount;
            ++plans;
        }
    }
    EXPECT_EQ(plans, 18u * 150u);
}

TEST(Vantor2Index, OnlyUnderRGBWithGammaOne) {
    const std::map<uint32_t, uint32_t> histogram = {{0x000000, 1}, {0x808080, 1}, {0xFFFFFF, 1}};
    DitherSettings s;
    s.DitherMethod = DitherMethod::Vantor2;
    s.DithCount = 8;
    EXPECT_TRUE(BuildDitherPalette(histogram, 3, s, {DeltaEMethod::RGB, 1.0}).vantor2);
    EXPECT_FALSE(BuildDitherPalette(histogram, 3, s, {DeltaEMethod::RGB, 2.2}).vantor2);
    EXPECT_FALSE(BuildDitherPalette(histogram, 3, s, {DeltaEMethod::CIE76, 1.0}).vantor2);
    s.DitherMethod = DitherMethod::Vantor1Iterative;
    EXPECT_FALSE(BuildDitherPalette(histogram, 3, s, {DeltaEMethod::RGB, 1.0}).vantor2);
}

}  // namespace
