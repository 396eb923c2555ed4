// The nearest colour through the cells must be exactly the one-entry plan
// that MakeMixingPlan makes, ties (decided by the tree) included; and the
// shortcut applies only where every plan is one colour.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "dither/dither_palette.h"
#include "dither/nearest_colour.h"
#include "dither/plans.h"

namespace {

DitherPalette PaletteOf(const std::map<uint32_t, uint32_t>& histogram, const DitherSettings& s,
                        DeltaEMethod method = DeltaEMethod::RGB) {
    return BuildDitherPalette(histogram, histogram.size(), s, {method, 1.0});
}

TEST(NearestColour, AgreesWithTheOneEntryPlan) {
    std::mt19937 random(2024);
    for (int round = 0; round < 24; ++round) {
        const unsigned colours = round % 4 == 0 ? 1 + random() % 3 : 2 + random() % 300;
        std::map<uint32_t, uint32_t> histogram;
        while (histogram.size() < colours) {
            uint32_t w = random() & 0xFFFFFF;
            if (round % 3 == 1) w &= 0xE0E0E0;                           // coarse: many equally near colours
            if (round % 6 == 2) w |= static_cast<uint32_t>(random() % 128) << 24;  // transparent palette colours
            histogram[w] = 1;
        }
        DitherSettings s;
        s.DithCount = 1;
        s.DitherMethod = round % 2 ? DitherMethod::Vantor1 : DitherMethod::Vantor1Iterative;
        const DitherPalette p = PaletteOf(histogram, s);
        ASSERT_TRUE(PlansAreNearestColours(p, s)) << round;
        NearestColour nearest(p);
        for (int q = 0; q < 4000; ++q) {
            uint32_t w = random() & 0xFFFFFF;
            if (q % 3 == 0) w &= 0xF0F0F0;                                   // between coarse colours
            if (q % 17 == 0) w |= static_cast<uint32_t>(1 + random() % 127) << 24;  // through the tree
            if (q % 11 == 0) w = p.palette[random() % p.palette.size()].word;      // exact hits
            const MixingPlan plan = MakeMixingPlan(MakeColorInfo(w, p.comparer), p, s);
            ASSERT_EQ(plan.size(), 1u);
            ASSERT_EQ(nearest.PaletteIndexOf(w), plan[0]) << std::hex << w << " round " << std::dec << round;
        }
    }
}

TEST(NearestColour, OnlyWhereEveryPlanIsOneColour) {
    const std::map<uint32_t, uint32_t> histogram = {{0x000000, 1}, {0x808080, 1}, {0xFFFFFF, 1}};
    struct Case {
        DitherMethod method;
        unsigned count;
        DeltaEMethod deltaE;
        bool expected;
    };
    const Case cases[] = {
        {DitherMethod::Vantor1Iterative, 1, DeltaEMethod::RGB, true},
        {DitherMethod::Vantor3, 1, DeltaEMethod::RGB, false},  // its automatic two-colour mixes
        {DitherMethod::Vantor1, 1, DeltaEMethod::RGB, true},
        {DitherMethod::Vantor1Iterative, 4, DeltaEMethod::RGB, false},  // plans of several entries
        {DitherMethod::Vantor1, 4, DeltaEMethod::RGB, false},           // mixes among the candidates
        {DitherMethod::Vantor2, 1, DeltaEMethod::RGB, false},           // its own search, no tree
        {DitherMethod::Vantor1Iterative, 1, DeltaEMethod::CIE76, false},
        {DitherMethod::Vantor1Iterative, 1, DeltaEMethod::CIE94, false},
    };
    for (const Case& c : cases) {
        DitherSettings s;
        s.DitherMethod = c.method;
        s.DithCount = c.count;
        EXPECT_EQ(PlansAreNearestColours(PaletteOf(histogram, s, c.deltaE), s), c.expected)
            << static_cast<int>(c.method) << " " << c.count << " " << static_cast<int>(c.deltaE);
    }
}

}  // namespace
