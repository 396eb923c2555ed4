// The change log's running tally: the most used colour it answers must be the
// one that tallying the whole log picks, ties and saturation included, after
// every Set, whatever the log went through (frames in order or rewritten,
// more colours than the tally keeps, reserved room, copies).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/settings.h"
#include "pixels/change_log.h"

namespace {

constexpr uint32_t A = 0x0000AA, B = 0x00BB00, X = 0xCC0000;

// The most used colour of frames written in ascending order, from the writes
// alone: a write lasts until the next one, the last one frame; totals
// saturate at 65535 and a tie goes to the lower word.
uint32_t Reference(const std::vector<std::pair<uint32_t, uint32_t>>& writes) {  // frame, colour
    std::map<uint32_t, uint64_t> totals;
    for (size_t i = 0; i < writes.size(); ++i) {
        const uint64_t frames = i + 1 < writes.size() ? writes[i + 1].first - writes[i].first : 1;
        totals[writes[i].second] += frames;
    }
    uint32_t best = NoPixel;
    uint64_t bestTotal = 0;
    for (const auto& [colour, total] : totals) {  // ascending words: the first of equal totals stays
        const uint64_t saturated = std::min<uint64_t>(total, 0xFFFF);
        if (saturated > bestTotal) bestTotal = saturated, best = colour;
    }
    return best;
}

uint32_t FullTally(const ChangeLogPixel& pixel, const ChangeLogPixel::Pool& pool, const PixelSettings& settings) {
    return LogStaticResult(pixel.View(pool), PixelMethod::MostUsed, settings);
}

TEST(ChangeLogTally, ShortLogsAndTies) {
    // Each case: the writes, in order, and the answer.
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        uint32_t most;
    };
    const Case cases[] = {
        {"one colour", {{0, B}, {1, B}, {7, B}}, B},
        {"one change, one frame each: the lower word", {{0, B}, {1, A}}, A},
        {"one change, the first longer", {{0, B}, {2, A}}, B},
        {"even after three runs: the lower word", {{0, B}, {1, A}, {2, B}, {3, A}}, A},
        {"the higher word leads until the lower catches up", {{0, X}, {2, A}, {3, A}}, A},
        {"ahead by one frame", {{0, X}, {3, A}, {4, A}}, X},
        {"both saturated: the lower word", {{0, X}, {70000, A}, {140002, A}}, A},
        {"one saturated", {{0, X}, {70000, A}, {70001, A}}, X},
    };
    Settings settings;
    for (const Case& c : cases) {
        ChangeLogPixel::Pool pool;
        ChangeLogPixel pixel;
        for (const auto& [frame, colour] : c.writes) pixel.Set(colour, frame, pool, settings.pixels);
        EXPECT_EQ(pixel.Get(PixelMethod::MostUsed, 0, pool, settings.pixels), c.most) << c.name;
        EXPECT_EQ(FullTally(pixel, pool, settings.pixels), c.most) << c.name;
        EXPECT_EQ(Reference(c.writes), c.most) << c.name;
    }
}

// Random logs of each kind, checked after every Set.
TEST(ChangeLogTally, PicksAsTheFullTallyAfterEverySet) {
    struct Kind {
        const char* name;
        unsigned colours;   // drawn from this many (few: many ties)
        unsigned keep;      // chance in 8 that a frame repeats the colour before
        unsigned longGaps;  // chance in 1000 of a gap of tens of thousands of frames (saturation)
        unsigned rewrites;  // chance in 100 that a write goes to a frame already past
        bool autoAlign;
        unsigned writes;
    };
    const Kind kinds[] = {
        {"two colours alternating", 2, 0, 0, 0, true, 400},
        {"a background and what passes over it", 4, 6, 0, 0, true, 1500},
        {"three colours, runs of any length", 3, 4, 0, 0, true, 800},
        {"saturating totals", 3, 3, 40, 0, true, 600},
        {"the past rewritten", 3, 3, 0, 5, true, 500},
        {"more colours than the tally keeps", 400, 2, 0, 0, true, 1500},
        {"many colours, some rewrites", 300, 2, 5, 2, true, 1000},
        {"without alignment", 3, 2, 0, 0, false, 300},
        {"without alignment, many colours", 60, 1, 0, 0, false, 300},
    };
    std::mt19937 random(27);
    for (const Kind& kind : kinds) {
        for (int round = 0; round < 20; ++round) {
            Settings settings;
            settings.pixels.AutoAlign = kind.autoAlign;
            settings.pixels.InputFrameCount = kind.writes;
            ChangeLogPixel::Pool pool;
            ChangeLogPixel pixel;
            // Scrambled colour words, so that the lowest is not the first seen.
            std::vector<uint32_t> palette;
            for (unsigned c = 0; c < kind.colours; ++c) palette.push_back((c * 0x9E3779B1u + round) % 0x7F000000u);
            std::vector<std::pair<uint32_t, uint32_t>> writes;
            bool inOrder = true;
            uint32_t frame = uint32_t(random() % 3), colour = palette[random() % palette.size()];
            for (unsigned w = 0; w < kind.writes; ++w) {
                if (random() % 8 >= kind.keep) colour = palette[random() % palette.size()];
                uint32_t at = frame;
                if (!writes.empty() && random() % 100 < kind.rewrites) {
                    at = writes[random() % writes.size()].first + uint32_t(random() % 2);
                    inOrder = false;
                } else {
                    writes.push_back({frame, colour});
                    // Without alignment every frame covers the pixel.
                    const bool longGap = kind.autoAlign && random() % 1000 < kind.longGaps;
                    frame += longGap ? 30000 + uint32_t(random() % 20000) : kind.autoAlign ? 1 + random() % 2 : 1;
                }
                pixel.Set(colour, at, pool, settings.pixels);
                const uint32_t got = pixel.Get(PixelMethod::MostUsed, 0, pool, settings.pixels);
                ASSERT_EQ(got, FullTally(pixel, pool, settings.pixels))
                    << kind.name << ", round " << round << ", write " << w;
                if (inOrder) {
                    ASSERT_EQ(got, Reference(writes)) << kind.name << ", round " << round << ", write " << w;
                }
            }
            // A reserved log never grows for its tally.
            if (!kind.autoAlign) {
                EXPECT_EQ(pixel.capacity, kind.writes) << kind.name;
            }

            // A copy answers the same, and goes on doing so as it is written.
            ChangeLogPixel::Pool copyPool;
            ChangeLogPixel copy;
            copy.CopyFrom(pixel, pool, copyPool);
            ASSERT_EQ(copy.Get(PixelMethod::MostUsed, 0, copyPool, settings.pixels),
                      FullTally(pixel, pool, settings.pixels))
                << kind.name;
            for (unsigned w = 0; w < 20; ++w) {
                copy.Set(palette[random() % palette.size()], frame + w, copyPool, settings.pixels);
                ASSERT_EQ(copy.Get(PixelMethod::MostUsed, 0, copyPool, settings.pixels),
                          FullTally(copy, copyPool, settings.pixels))
                    << kind.name << ", copy, write " << w;
            }
        }
    }
}

// The tally is what makes the read cheap: a long log of a few colours keeps
// one, a log of lossy noise gives up keeping it, and the log itself is
// untouched by either.
TEST(ChangeLogTally, KeptForFewColoursAndGivenUpForNoise) {
    Settings settings;
    ChangeLogPixel::Pool pool;
    ChangeLogPixel few, noise;
    std::vector<std::pair<uint32_t, uint32_t>> written;
    for (uint32_t f = 0; f < 2000; ++f) {
        const uint32_t colour = f % 10 < 7 ? A : f % 10 < 9 ? B : X;
        few.Set(colour, f, pool, settings.pixels);
        written.push_back({f, colour});
        noise.Set(0x100000 + f * 7919 % 100003, f, pool, settings.pixels);
    }
    const ChangeLogEntry* top = few.TallyTop(pool);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(ChangeLogPixel::TallyColours(*top), 3u);
    EXPECT_EQ(top->colour, A);
    const ChangeLogEntry* given = noise.TallyTop(pool);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(ChangeLogPixel::TallyColours(*given), 0u);
    EXPECT_EQ(noise.Get(PixelMethod::MostUsed, 0, pool, settings.pixels), FullTally(noise, pool, settings.pixels));
    // The log still plays back every frame.
    for (const auto& [frame, colour] : written)
        ASSERT_EQ(few.Get(PixelMethod::ChangeLog, frame, pool, settings.pixels), colour) << frame;
}

}  // namespace
