// The shared plan cache: plans come back exactly as stored, through growth
// of the table and of the pool, and a cache never serves another palette's
// plans.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dither/dither_palette.h"
#include "output/plan_cache.h"

namespace {

// A plan whose length and entries follow from the word.
MixingPlan PlanOf(uint32_t word) {
    MixingPlan plan(1 + word % 5);
    for (size_t i = 0; i < plan.size(); ++i) plan[i] = word * 7 + static_cast<uint32_t>(i);
    return plan;
}

TEST(PlanCache, StoredPlansComeBackThroughGrowth) {
    PlanCache cache;
    // Word 0 (opaque black) is a colour like any other; words that differ
    // only in their high bytes and neighbours in the low byte probe the hash.
    std::vector<uint32_t> words = {0u, 0xFFFFFFFFu, 0x7F000000u, 0x01000000u};
    for (uint32_t i = 1; i < 5000; ++i) words.push_back(i * 0x00010101u + (i & 3) * 0x01000000u);
    for (size_t n = 0; n < words.size(); ++n) {
        EXPECT_FALSE(cache.Find(words[n])) << n;
        cache.Add(words[n], PlanOf(words[n]));
        if (n == 0 || n == 3 || n == 1500 || n + 1 == words.size()) {
            // Everything stored so far, after every growth on the way.
            for (size_t k = 0; k <= n; ++k) {
                const PlanCache::Plan p = cache.Find(words[k]);
                const MixingPlan want = PlanOf(words[k]);
                ASSERT_TRUE(p) << k;
                ASSERT_EQ(std::vector<uint32_t>(p.entries, p.entries + p.length), want) << k;
            }
        }
    }
    EXPECT_EQ(cache.size(), words.size());
    EXPECT_FALSE(cache.Find(0x00FFFFFEu));
    cache.Clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.Find(0u));
}

TEST(PlanCache, PreparingForAnotherPaletteEmptiesIt) {
    DitherPalette first, second;
    first.generation = 1;
    second.generation = 2;
    PlanCache cache;
    cache.Prepare(first);
    cache.Add(5, MixingPlan{1, 2});
    cache.Prepare(first);
    EXPECT_TRUE(cache.Find(5));
    cache.Prepare(second);
    EXPECT_FALSE(cache.Find(5));
}

}  // namespace
