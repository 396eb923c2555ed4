#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "color/delta_e.h"
#include "dither/dither_palette.h"
#include "dither/nearest_candidate.h"

namespace {

// The tree must answer exactly what comparing with every candidate answers:
// the same smallest distance always, and the same candidate whenever only
// one candidate has that distance (of several equal ones, the scan takes
// the lowest index and the tree the first its walk meets).
TEST(NearestCandidate, TreeAgreesWithScan) {
    std::mt19937 random(12345);
    for (DeltaEMethod method : {DeltaEMethod::RGB, DeltaEMethod::CIE76, DeltaEMethod::OkLab}) {
        unsigned ties = 0, queries = 0;
        for (int round = 0; round < 30; ++round) {
            const unsigned colours = 2 + random() % 40;
            std::map<uint32_t, uint32_t> histogram;
            while (histogram.size() < colours) {
                uint32_t w = random() & 0xFFFFFF;
                if (round % 3 == 0) w |= (random() % 128) << 24;  // with transparency
                if (round % 3 == 1) w &= 0xF0F0F0;                // coarse: many equal distances
                histogram[w] = 1 + random() % 100;
            }
            DitherSettings s;
            s.DithCount = 32;
            s.DitherMethod = round % 2 ? DitherMethod::Vantor1 : DitherMethod::Vantor1Iterative;
            s.DitherContrast = (round % 5) * 0.5;  // up to the largest gap
            s.DitherRecursionLimit = 3;             // keeps the candidate count small
            const DitherPalette p = BuildDitherPalette(histogram, histogram.size(), s, {method, 1.0});
            ASSERT_FALSE(p.tree.empty());
            for (int q = 0; q < 200; ++q) {
                uint32_t w = random() & 0xFFFFFF;
                if (round % 3 == 0) w |= (random() % 128) << 24;
                if (round % 3 == 1) w &= 0xF8F8F8;
                if (q % 10 == 0) w = p.mixCandidates[random() % p.mixCandidates.size()].colour.word;  // exact hits
                const ColorInfo target = MakeColorInfo(w, p.comparer);
                const NearestCandidate tree = FindNearestCandidate(target, p);
                const NearestCandidate scan = ScanNearestCandidate(target, p);
                ASSERT_EQ(tree.distance, scan.distance) << std::hex << w;
                unsigned equal = 0;
                for (const MixCandidate& c : p.mixCandidates)
                    equal += ColorCompare(target, c.colour, p.comparer) == scan.distance;
                if (equal == 1)
                    ASSERT_EQ(tree.index, scan.index) << std::hex << w;
                else
                    ++ties;
                ++queries;
            }
        }
        // The integer distances of RGB must exercise ties as well.
        if (method == DeltaEMethod::RGB) {
            EXPECT_GT(ties, 0u);
        }
        EXPECT_GT(queries - ties, queries / 2);
    }
}

TEST(NearestCandidate, DuplicateColourFindsTheLowerIndex) {
    // Black, grey 0x808080 and white: the mix of black and white rounds to
    // the grey, so the grey's own candidate comes later than the mix, and
    // only the mix is in the tree.
    std::map<uint32_t, uint32_t> histogram = {{0x000000, 1}, {0x808080, 1}, {0xFFFFFF, 1}};
    DitherSettings s;
    s.DithCount = 32;
    s.DitherContrast = 3;
    const DitherPalette p = BuildDitherPalette(histogram, 3, s, {});
    const ColorInfo grey = MakeColorInfo(0x808080, p.comparer);
    const NearestCandidate tree = FindNearestCandidate(grey, p);
    const NearestCandidate scan = ScanNearestCandidate(grey, p);
    EXPECT_EQ(tree.distance, 0.0);
    EXPECT_EQ(tree.index, scan.index);
    EXPECT_EQ(p.mixCandidates[tree.index].colour.word, 0x808080u);
    EXPECT_LT(p.tree.count(), p.mixCandidates.size());
}

TEST(NearestCandidate, ScanForOtherMethodsAndEmptyPalettes) {
    std::map<uint32_t, uint32_t> histogram = {{0x000000, 1}, {0xFFFFFF, 1}};
    DitherSettings s;
    s.DithCount = 1;  // single colours only
    const DitherPalette p = BuildDitherPalette(histogram, 2, s, {DeltaEMethod::CIEDE2000, 1.0});
    const NearestCandidate near = FindNearestCandidate(MakeColorInfo(0xE0E0E0, p.comparer), p);
    EXPECT_EQ(p.mixCandidates[near.index].colour.word, 0xFFFFFFu);

    DitherPalette empty;
    empty.comparer = {DeltaEMethod::CIE94, 1.0};
    EXPECT_EQ(FindNearestCandidate(MakeColorInfo(0, empty.comparer), empty).distance, -1.0);
    empty.comparer = {};
    EXPECT_EQ(FindNearestCandidate(MakeColorInfo(0, empty.comparer), empty).distance, 1e99);
}

}  // namespace
