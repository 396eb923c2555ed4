// The shared plan cache: plans come back exactly as stored, through growth
// of the table and of the pool, plans made elsewhere are taken over where
// they lie, a plan found once stays where it was, and a cache never serves
// another palette's plans.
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

TEST(PlanCache, AdoptedPlansStayWhereTheyWereMadeAndFoundPlansNeverMove) {
    PlanCache cache;
    cache.Add(1, PlanOf(1));
    const PlanCache::Plan first = cache.Find(1);
    // Three threads' chunks; one plan is longer than a chunk holds, and the
    // thousands of plans fill several chunks each.
    std::vector<PlanChunks> chunks(3);
    std::vector<uint32_t> words, lengths;
    std::vector<const uint32_t*> entries;
    for (uint32_t w = 2; w < 60000; ++w) {
        const MixingPlan plan = w == 777 ? MixingPlan(70000, 3u) : PlanOf(w);
        words.push_back(w);
        lengths.push_back(static_cast<uint32_t>(plan.size()));
        entries.push_back(chunks[w % 3].Append(plan.data(), lengths.back()));
    }
    cache.Adopt(chunks, words.data(), entries.data(), lengths.data(), words.size());
    // Plans added one by one after the adopted ones.
    for (uint32_t w = 60000; w < 80000; ++w) cache.Add(w, PlanOf(w));
    EXPECT_EQ(cache.size(), 80000u - 1);
    for (size_t i = 0; i < words.size(); ++i) {
        const PlanCache::Plan p = cache.Find(words[i]);
        ASSERT_TRUE(p) << words[i];
        ASSERT_EQ(p.entries, entries[i]) << words[i];  // taken over, not copied
        const MixingPlan want = words[i] == 777 ? MixingPlan(70000, 3u) : PlanOf(words[i]);
        ASSERT_EQ(std::vector<uint32_t>(p.entries, p.entries + p.length), want) << words[i];
    }
    for (uint32_t w = 60000; w < 80000; ++w) {
        const PlanCache::Plan p = cache.Find(w);
        ASSERT_TRUE(p) << w;
        ASSERT_EQ(std::vector<uint32_t>(p.entries, p.entries + p.length), PlanOf(w)) << w;
    }
    // 100000 entries later, the first plan is still where it was found.
    EXPECT_EQ(cache.Find(1).entries, first.entries);
    EXPECT_EQ(std::vector<uint32_t>(first.entries, first.entries + first.length), PlanOf(1));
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
