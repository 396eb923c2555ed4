// The grid in front of the search tree must answer exactly what the tree
// answers, ties (which it leaves to the tree) included; and one-colour plans
// are recognised only where every plan is the nearest candidate's colour.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "dither/dither_palette.h"
#include "dither/nearest_candidate.h"
#include "dither/plans.h"
#include "tests/support/test_support.h"

namespace {

DitherPalette PaletteOf(const std::map<uint32_t, uint32_t>& histogram, const DitherSettings& s,
                        DeltaEMethod method = DeltaEMethod::RGB) {
    return BuildDitherPalette(histogram, histogram.size(), s, {method, 1.0});
}

TEST(CandidateGrid, AgreesWithTheTreeWalk) {
    std::mt19937 random(2024);
    unsigned throughGrid = 0;
    for (int round = 0; round < 24; ++round) {
        const unsigned colours = round % 4 == 0 ? 1 + random() % 3 : 2 + random() % 120;
        // Coarse palettes make many ties; some have transparent colours.
        const auto histogram =
            testsupport::RandomColours(random, colours, round % 3 == 1 ? 0xE0E0E0 : 0xFFFFFF, round % 6 == 2);
        DitherSettings s;
        s.DithCount = round % 2 ? 1 : 16;  // single colours alone, or mixes of up to eight
        s.DitherMethod = round % 5 == 0 ? DitherMethod::Vantor1 : DitherMethod::Vantor1Iterative;
        const DitherPalette p = PaletteOf(histogram, s);
        ASSERT_TRUE(p.grid) << round;
        for (int q = 0; q < 3000; ++q) {
            uint32_t w = random() & 0xFFFFFF;
            if (q % 3 == 0) w &= 0xF0F0F0;                                              // between coarse colours
            if (q % 17 == 0) w |= static_cast<uint32_t>(1 + random() % 127) << 24;     // not for the grid
            if (q % 11 == 0) w = p.mixCandidates[random() % p.mixCandidates.size()].colour.word;  // exact hits
            ColorInfo target;
            target.word = w;
            const auto walked = p.tree.Nearest(TreePoint(target, DeltaEMethod::RGB));
            const NearestCandidate found = FindNearestCandidate(MakeColorInfo(w, p.comparer), p);
            ASSERT_EQ(found.index, *walked.value) << std::hex << w << " round " << std::dec << round;
            ASSERT_EQ(found.distance, walked.distance) << std::hex << w;
            unsigned index;
            double distance;
            throughGrid += (w >> 24) == 0 && p.grid->Nearest(w, index, distance);
        }
    }
    EXPECT_GT(throughGrid, 10000u);  // most opaque queries are answered by the grid itself
}

TEST(CandidateGrid, OneColourPlansAreTheNearestCandidatesColour) {
    std::mt19937 random(7);
    for (DitherMethod method : {DitherMethod::Vantor1, DitherMethod::Vantor1Iterative}) {
        const auto histogram = testsupport::RandomColours(random, 40, 0xF0F0F0);
        DitherSettings s;
        s.DithCount = 1;
        s.DitherMethod = method;
        const DitherPalette p = PaletteOf(histogram, s);
        ASSERT_TRUE(PlansAreNearestColours(p, s));
        for (int q = 0; q < 2000; ++q) {
            uint32_t w = random() & 0xFFFFFF;
            if (q % 13 == 0) w |= 0x40000000;
            const MixingPlan plan = MakeMixingPlan(MakeColorInfo(w, p.comparer), p, s);
            ASSERT_EQ(plan.size(), 1u);
            ASSERT_EQ(p.mixCandidates[FindNearestCandidateRGB(w, p).index].members[0], plan[0]) << std::hex << w;
        }
    }
}

TEST(CandidateGrid, OneColourPlansOnlyWhereEveryPlanIsOneColour) {
    const std::map<uint32_t, uint32_t> histogram = {{0x000000, 1}, {0x808080, 1}, {0xFFFFFF, 1}};
    struct Case {
        DitherMethod method;
        unsigned count;
        DeltaEMethod deltaE;
        bool expected;
    };
    const Case cases[] = {
        {DitherMethod::Vantor1Iterative, 1, DeltaEMethod::RGB, true},
        {DitherMethod::Vantor1, 1, DeltaEMethod::RGB, true},
        {DitherMethod::Vantor3, 1, DeltaEMethod::RGB, false},           // its automatic two-colour mixes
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
