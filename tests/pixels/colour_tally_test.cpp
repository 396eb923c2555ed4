// The tally's pick against a plain reference (a map of saturated totals):
// few colours (summed without sorting) and many (sorted), ties between
// totals, saturation, and more items than the inline buffer holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "pixels/colour_tally.h"

namespace {

TallyPick Reference(const std::vector<std::pair<uint32_t, uint64_t>>& items) {
    std::map<uint32_t, uint32_t> totals;
    for (const auto& [colour, weight] : items) {
        uint32_t& t = totals[colour];
        t = std::min<uint64_t>(t + std::min<uint64_t>(weight, 0xFFFF), 0xFFFF);
    }
    TallyPick pick;
    uint32_t most = 0, least = 0xFFFF;
    for (const auto& [colour, total] : totals) {  // ascending words: the first of equal totals wins
        if (total > most) most = total, pick.most = colour;
        if (total < least) least = total, pick.least = colour;
    }
    return pick;
}

TEST(ColourTally, PicksAsThePlainTallyDoes) {
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        const unsigned distinct = 1 + random() % 14;  // up to 8 go without sorting
        const unsigned items = 1 + random() % (round % 10 == 0 ? 200 : 30);
        std::vector<std::pair<uint32_t, uint64_t>> list;
        ColourTally tally;
        for (unsigned i = 0; i < items; ++i) {
            // Colours in scrambled order; weights small (many equal totals),
            // or large enough to saturate.
            const uint32_t colour = (random() % distinct) * 0x01234567u % 0x7F000000u;
            const uint64_t weight = round % 7 == 0 ? 1 + random() % 40000 : 1 + random() % 3;
            list.emplace_back(colour, weight);
            tally.Add(colour, weight);
        }
        const TallyPick want = Reference(list), got = tally.Pick();
        ASSERT_EQ(got.most, want.most) << "round " << round;
        ASSERT_EQ(got.least, want.least) << "round " << round;
    }
}

}  // namespace
