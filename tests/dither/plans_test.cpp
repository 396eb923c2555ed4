#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "dither/dither_palette.h"
#include "dither/plans.h"

namespace {

constexpr uint32_t Black = 0x000000, White = 0xFFFFFF;

DitherSettings With(DitherMethod method, unsigned count) {
    DitherSettings s;
    s.DitherMethod = method;
    s.DithCount = count;
    return s;
}

DitherPalette Build(const std::vector<uint32_t>& words, const DitherSettings& s, ColorComparer comparer = {}) {
    std::map<uint32_t, uint32_t> histogram;
    for (uint32_t w : words) histogram[w] = 1;
    return BuildDitherPalette(histogram, histogram.size(), s, comparer);
}

// The palette words of a plan, in plan order.
std::vector<uint32_t> Words(const MixingPlan& plan, const DitherPalette& p) {
    std::vector<uint32_t> w;
    for (uint32_t i : plan) w.push_back(p.palette[i].word);
    return w;
}

std::vector<uint32_t> Repeat(uint32_t word, size_t n, std::vector<uint32_t> tail = {}) {
    std::vector<uint32_t> w(n, word);
    w.insert(w.end(), tail.begin(), tail.end());
    return w;
}

TEST(MixingPlans, PlanFromCountsIsBrightestFirst) {
    const DitherPalette p = Build({0x000000, 0x808080, 0xFFFFFF}, With(DitherMethod::Vantor1, 1));
    const MixingPlan plan = PlanFromCounts({{0, 2}, {1, 1}, {2, 3}}, p);
    EXPECT_EQ(Words(plan, p), (std::vector<uint32_t>{White, White, White, 0x808080, Black, Black}));
}

TEST(MixingPlans, Vantor1IsTheNearestCandidateDarkestFirst) {
    const DitherSettings s = With(DitherMethod::Vantor1, 32);
    const DitherPalette p = Build({Black, White}, s);
    EXPECT_EQ(Words(MakeMixingPlan(MakeColorInfo(0x7F7F7F, p.comparer), p, s), p),
              (std::vector<uint32_t>{Black, White}));
    EXPECT_EQ(Words(MakeMixingPlan(MakeColorInfo(0x101010, p.comparer), p, s), p), (std::vector<uint32_t>{Black}));
}

TEST(MixingPlans, Vantor1IterativeWithoutErrorRepeatsOneCandidate) {
    DitherSettings s = With(DitherMethod::Vantor1Iterative, 32);
    s.DitherErrorFactor = 0;
    const DitherPalette p = Build({Black, White}, s);
    EXPECT_EQ(Words(MakeMixingPlan(MakeColorInfo(0x808080, p.comparer), p, s), p),
              Repeat(White, 16, Repeat(Black, 16)));
}

TEST(MixingPlans, Vantor1IterativeFollowsTheError) {
    // A quarter grey from black and white only (contrast 0: no mixes). The
    // working colour gains the target's error after each pick and is
    // clamped to 0..1, which loses the overshoot after every white: the
    // picks run black, white, black, black, ... so 11 of 32 are white.
    DitherSettings s = With(DitherMethod::Vantor1Iterative, 32);
    s.DitherContrast = 0;
    const DitherPalette p = Build({Black, White}, s);
    const MixingPlan plan = MakeMixingPlan(MakeColorInfo(0x404040, p.comparer), p, s);
    EXPECT_EQ(Words(plan, p), Repeat(White, 11, Repeat(Black, 21)));
    // Single-colour targets stay single.
    EXPECT_EQ(Words(MakeMixingPlan(MakeColorInfo(White, p.comparer), p, s), p), Repeat(White, 32));
}

TEST(MixingPlans, Vantor2BuildsTowardsTheTarget) {
    // One quarter white: the plan of 8 ends with 2 whites and 6 blacks.
    DitherSettings s = With(DitherMethod::Vantor2, 8);
    const DitherPalette p = Build({Black, White}, s);
    EXPECT_EQ(Words(MakeMixingPlan(MakeColorInfo(0x404040, p.comparer), p, s), p), Repeat(White, 2, Repeat(Black, 6)));
    // Never longer than DithCount, also when the best step would overshoot.
    for (unsigned count : {1u, 3u, 7u, 32u}) {
        const DitherSettings c = With(DitherMethod::Vantor2, count);
        const DitherPalette q = Build({Black, 0x0000FF, White}, c);
        EXPECT_EQ(MakeMixingPlan(MakeColorInfo(0x203040, q.comparer), q, c).size(), count);
    }
}

TEST(MixingPlans, TiesKeepTheEarlierCandidate) {
    // Alpha 1 lies exactly between alpha 0 and alpha 2 under every method.
    // With DithCount 1 there are only single-colour candidates; the scan
    // (CIE94), Vantor2's trials and here also the tree keep the earlier one.
    for (DitherMethod method : {DitherMethod::Vantor1, DitherMethod::Vantor1Iterative, DitherMethod::Vantor2}) {
        for (DeltaEMethod compare : {DeltaEMethod::RGB, DeltaEMethod::CIE94}) {
            const DitherSettings s = With(method, 1);
            const DitherPalette p = Build({0x00000000, 0x02000000}, s, {compare, 1.0});
            EXPECT_EQ(Words(MakeMixingPlan(MakeColorInfo(0x01000000, p.comparer), p, s), p),
                      (std::vector<uint32_t>{0x00000000}))
                << static_cast<int>(method) << " " << static_cast<int>(compare);
        }
    }
    // The tree keeps the first point its walk meets, and the walk goes to
    // the query's side of a split first: 0x010101 against the root 000000
    // looks right, at 020202, before the root itself.
    const DitherSettings s = With(DitherMethod::Vantor1, 1);
    const DitherPalette p = Build({0x000000, 0x020202}, s);
    EXPECT_EQ(Words(MakeMixingPlan(MakeColorInfo(0x010101, p.comparer), p, s), p), (std::vector<uint32_t>{0x020202}));
}

TEST(MixingPlans, Vantor3SharesTheSlots) {
    // A two-member candidate: 32 gives 16 + 16; 5 gives 2 + 3 (5/2 = 2
    // remainder 1, then 6/2 = 3).
    for (const auto& [count, whites, blacks] : {std::tuple{32u, 16u, 16u}, std::tuple{5u, 3u, 2u}}) {
        const DitherSettings s = With(DitherMethod::Vantor3, count);
        const DitherPalette p = Build({Black, White}, s);
        EXPECT_EQ(Words(MakeMixingPlan(MakeColorInfo(0x808080, p.comparer), p, s), p),
                  Repeat(White, whites, Repeat(Black, blacks)))
            << count;
    }
}

}  // namespace
