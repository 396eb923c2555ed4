// The grid in front of the search tree must answer exactly what the tree
// answers, ties (which it leaves to the tree) included; and one-colour plans
// are recognised only where every plan is the nearest candidate's colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "dither/candidate_grid.h"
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

namespace {

std::vector<MixCandidate> CandidatesOf(const std::vector<uint32_t>& words) {
    std::vector<MixCandidate> candidates(words.size());
    for (size_t i = 0; i < words.size(); ++i) candidates[i].colour.word = words[i];
    return candidates;
}

// The squared difference of an opaque query to a candidate word, alpha included.
int64_t Difference2(uint32_t query, uint32_t word) {
    int64_t sum = 0;
    for (int shift : {0, 8, 16, 24}) {
        const int64_t d = int64_t((query >> shift) & 0xFF) - int64_t((word >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

}  // namespace

// A cell keeps every candidate that can be nearest somewhere in it, or tie
// there: against a search of all candidates, the grid names the one nearest
// or, where two are equally near, gives no answer.
TEST(CandidateGrid, CellsKeepEveryCandidateThatCanBeNearest) {
    // (14,14,14) is exactly as far from (7,7,7), a corner of the cell [0,7]^3,
    // as black is: its nearest distance to the cell equals the smallest
    // farthest distance, and leaving it out would hide the tie.
    {
        const CandidateGrid grid(CandidatesOf({0x000000, 0x0E0E0E}));
        unsigned index = 99;
        double distance = 0;
        EXPECT_FALSE(grid.Nearest(0x070707, index, distance));
        ASSERT_TRUE(grid.Nearest(0x000000, index, distance));
        EXPECT_EQ(index, 0u);
        ASSERT_TRUE(grid.Nearest(0x0E0E0E, index, distance));
        EXPECT_EQ(index, 1u);
    }
    std::mt19937 random(99);
    for (int round = 0; round < 30; ++round) {
        // Few or many candidates, spread or crowded, some partly transparent.
        const unsigned count = 1 + random() % (round % 3 == 0 ? 4 : 300);
        const uint32_t mask = round % 4 == 1 ? 0x1F1F1F : round % 4 == 2 ? 0xF8F8F8 : 0xFFFFFF;
        std::vector<uint32_t> words;
        for (unsigned i = 0; i < count; ++i) {
            uint32_t w = random() & mask;
            if (round % 5 == 3 && i % 4 == 0) w |= (random() % 40) << 24;
            words.push_back(w);
        }
        const CandidateGrid grid(CandidatesOf(words));
        for (int q = 0; q < 2000; ++q) {
            const uint32_t query = random() & (q % 2 ? mask : 0xFFFFFF);
            int64_t best = INT64_MAX;
            unsigned nearest = 0, equals = 0;
            for (unsigned i = 0; i < count; ++i) {
                const int64_t d = Difference2(query, words[i]);
                if (d < best) best = d, nearest = i, equals = 1;
                else if (d == best) ++equals;
            }
            unsigned index = 0;
            double distance = 0;
            const bool answered = grid.Nearest(query, index, distance);
            ASSERT_EQ(answered, equals == 1) << std::hex << query << " round " << std::dec << round;
            if (answered) {
                ASSERT_EQ(index, nearest) << std::hex << query;
                ASSERT_EQ(distance, static_cast<double>(best)) << std::hex << query;
            }
        }
    }
}
