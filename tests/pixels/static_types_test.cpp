// The static pixel types fed sequences of colours, alone and combined.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/pixel_word.h"
#include "core/settings.h"
#include "pixels/and.h"
#include "pixels/average.h"
#include "pixels/first_last.h"
#include "pixels/most_used.h"
#include "pixels/solid.h"
#include "pixels/tiny_average.h"
#include "pixels/pixel_methods.h"
#include "core/yuv.h"

namespace {

// The groups these tests hand to the code under test, reset by each fixture.
Settings testSettings;

class StaticTypesTest : public ::testing::Test {
protected:
    void SetUp() override { testSettings = Settings{}; }
    void TearDown() override { testSettings = Settings{}; }
};

// Feeds one record of type P the colours in order (frame = position) and
// reads method `method`.
template <class P>
uint32_t Feed(const std::vector<uint32_t>& colours, PixelMethod method) {
    EntryPool<typename P::Entry> pool;
    P pixel;
    unsigned frame = 0;
    for (uint32_t c : colours) pixel.Set(c, frame++, pool, testSettings.pixels);
    return pixel.Get(method, 0, pool, testSettings.pixels);
}

TEST_F(StaticTypesTest, EveryTypeIsEmptyBeforeItsFirstSet) {
    EXPECT_EQ(Feed<FirstPixel>({}, PixelMethod::First), NoPixel);
    EXPECT_EQ(Feed<LastPixel>({}, PixelMethod::Last), NoPixel);
    EXPECT_EQ(Feed<SolidPixel>({}, PixelMethod::Solid), NoPixel);
    EXPECT_EQ(Feed<AveragePixel>({}, PixelMethod::Average), NoPixel);
    EXPECT_EQ(Feed<TinyAveragePixel>({}, PixelMethod::TinyAverage), NoPixel);
    for (PixelMethod method : {PixelMethod::MostUsed, PixelMethod::LeastUsed, PixelMethod::Average, PixelMethod::TinyAverage, PixelMethod::ActionAvg})
        EXPECT_EQ(Feed<MostUsedPixel>({}, method), NoPixel) << PixelMethodName(method);
}

TEST_F(StaticTypesTest, SolidKeepsTheLongestRun) {
    const uint32_t A = 0xA, B = 0xB, C = 0xC;
    struct Case {
        std::vector<uint32_t> colours;
        uint32_t expected;
    };
    const Case cases[] = {
        {{A, A, B, B, B}, B},
        {{A, A, B, B}, A},  // the B that broke the run is not counted
        {{A, B}, A},        // between a change and the next Set the finished run shows
        {{A}, A},
        {{A, B, B}, B},     // a run in progress wins a tie with the best finished one
        {{A, A, B, B, C}, A},
        {{A, B, B, B}, B},
        {{A, A, B, C, C, C}, C},
    };
    for (const Case& c : cases) EXPECT_EQ(Feed<SolidPixel>(c.colours, PixelMethod::Solid), c.expected);
}

TEST_F(StaticTypesTest, SolidRunCountersSaturate) {
    SolidPixel pixel;
    pixel.SetRepeated(0xA, 70000);
    EXPECT_EQ(pixel.run, 0xFFFF);
    pixel.SetRepeated(0xB, 2);
    EXPECT_EQ(pixel.Result(), 0xAu);
    // A later run of 65535 or more ties with the saturated one and wins as the run in progress.
    pixel.SetRepeated(0xB, 100000);
    EXPECT_EQ(pixel.Result(), 0xBu);
}

TEST_F(StaticTypesTest, SolidRepeatedEqualsSingleSets) {
    // Mixed repeated runs, checked against one Set per frame.
    const std::vector<std::pair<uint32_t, uint32_t>> runs = {{1, 3}, {2, 1}, {2, 4}, {NoPixel, 2}, {3, 5}, {1, 1}};
    SolidPixel bulk, single;
    EntryPool<NoEntry> pool;
    for (auto [colour, times] : runs) {
        bulk.SetRepeated(colour, times);
        for (uint32_t i = 0; i < times; ++i) single.Set(colour, 0, pool, testSettings.pixels);
        EXPECT_EQ(bulk.current, single.current);
        EXPECT_EQ(bulk.best, single.best);
        EXPECT_EQ(bulk.run, single.run);
        EXPECT_EQ(bulk.bestRun, single.bestRun);
    }
}

TEST_F(StaticTypesTest, AveragesRoundDifferently) {
    EXPECT_EQ(Feed<AveragePixel>({0x0000FF, 0x000000}, PixelMethod::Average), 0x000080u);
    EXPECT_EQ(Feed<TinyAveragePixel>({0x0000FF, 0x000000}, PixelMethod::TinyAverage), 0x00007Fu);
    EXPECT_EQ(Feed<AveragePixel>({0x102030, 0x102031, 0x102031}, PixelMethod::Average), 0x102031u);
    // Alpha plays no part in the averages; the result is opaque.
    EXPECT_EQ(Feed<AveragePixel>({0x10FF0000, 0x00FF0000}, PixelMethod::Average), 0x00FF0000u);
    EXPECT_EQ(Feed<TinyAveragePixel>({0x10FF0000, 0x00FF0000}, PixelMethod::TinyAverage), 0x00FF0000u);
}

// Means a hair below or at a half, with counts near the top of 32 bits,
// where a quotient taken with too little precision rounds the wrong way.
TEST_F(StaticTypesTest, AverageRoundsHalfUpExactlyForHugeCounts) {
    struct Case {
        uint32_t colourA, weightA, colourB, weightB, expected;
    } cases[] = {
        {0x000001, 0x7FFFFFFFu, 0x000000, 0x80000000u, 0x000000u},  // 0.5 - 2^-33: down
        {0x000001, 0x80000000u, 0x000000, 0x7FFFFFFFu, 0x000001u},  // 0.5 + 2^-33: up
        {0x0000FF, 0x007FFFFFu, 0x0000FE, 0x00800000u, 0x0000FEu},  // 254.5 - tiny: down
        {0x0000FF, 0x00800000u, 0x0000FE, 0x007FFFFFu, 0x0000FFu},
        {0x010000, 0x80000000u, 0x000000, 0x80000000u - 2u, 0x010000u},  // even count, red
        {0x000100, 0x55555555u, 0x000000, 0xAAAAAAAAu, 0x000000u},  // a third: down
        {0x000300, 0x55555555u, 0x000000, 0xAAAAAAAAu, 0x000100u},  // exactly one
    };
    for (const Case& c : cases) {
        AveragePixel pixel;
        pixel.AddWeighted(c.colourA, c.weightA, false);
        pixel.AddWeighted(c.colourB, c.weightB, false);
        EXPECT_EQ(pixel.Result(false), c.expected) << std::hex << c.colourA << " x " << c.weightA << ", "
                                                    << c.colourB << " x " << c.weightB;
    }
}

TEST_F(StaticTypesTest, TinyAverageStaysRightForHugeWeights) {
    TinyAveragePixel pixel;
    pixel.AddWeighted(0xFFFFFF, 3000000000u);
    pixel.AddWeighted(0xFFFFFF, 1000000000u);
    EXPECT_EQ(pixel.Result(), 0xFFFFFFu);
    TinyAveragePixel empty;
    empty.AddWeighted(0x123456, 0);
    EXPECT_EQ(empty.Result(), NoPixel);
}

TEST_F(StaticTypesTest, YuvAverageOfOneColourComesBackAtMostOneStepLower) {
    testSettings.pixels.UseYUV = true;
    EXPECT_EQ(Feed<AveragePixel>({0x808080, 0x808080, 0x808080}, PixelMethod::Average), 0x808080u);
    std::srand(7);
    for (int i = 0; i < 2000; ++i) {
        uint32_t colour = uint32_t(std::rand()) & 0xFFFFFF;
        uint32_t got = Feed<AveragePixel>({colour, colour, colour}, PixelMethod::Average);
        for (int shift : {0, 8, 16}) {
            int want = (colour >> shift) & 0xFF, have = (got >> shift) & 0xFF;
            ASSERT_TRUE(have == want || have == want - 1)
                << std::hex << colour << " -> " << got;
        }
        ASSERT_EQ(got >> 24, 0u);
    }
}

TEST_F(StaticTypesTest, YuvOutsideTheCubeShrinksChromaAtTheSameBrightness) {
    // Saturated red: V is so large that the plain inverse overshoots.
    Yuv red = YuvFromRgb(255, 0, 0);
    uint32_t back = RgbFromYuv(double(red.y), double(red.u) * 1.3, double(red.v) * 1.3);
    EXPECT_LE(RedOf(back), 255u);
    // The luma of the result stays that of the input (within truncation).
    double luma = 0.299 * RedOf(back) + 0.587 * GreenOf(back) + 0.114 * BlueOf(back);
    EXPECT_NEAR(luma, double(red.y) * 255, 1.5);
    EXPECT_GT(RedOf(back), GreenOf(back));  // still reddish: chroma reduced, not clipped away
    // An impossible brightness cannot be fixed by chroma and ends clamped.
    EXPECT_EQ(RgbFromYuv(2.0, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(RgbFromYuv(-1.0, 0, 0), 0x000000u);
}

TEST_F(StaticTypesTest, MostUsedTiesGoToTheLowestColourWord) {
    const std::vector<uint32_t> colours = {0x00FF00, 0x0000FF, 0x00FF00, 0x0000FF};
    EXPECT_EQ(Feed<MostUsedPixel>(colours, PixelMethod::MostUsed), 0x0000FFu);
    EXPECT_EQ(Feed<MostUsedPixel>(colours, PixelMethod::LeastUsed), 0x0000FFu);
    const std::vector<uint32_t> mixed = {0x30, 0x10, 0x20, 0x10, 0x30, 0x10};
    EXPECT_EQ(Feed<MostUsedPixel>(mixed, PixelMethod::MostUsed), 0x10u);
    EXPECT_EQ(Feed<MostUsedPixel>(mixed, PixelMethod::LeastUsed), 0x20u);
}

TEST_F(StaticTypesTest, MostUsedComparesWholeWords) {
    const std::vector<uint32_t> colours = {0x10FF0000, 0x00FF0000, 0x10FF0000};
    EXPECT_EQ(Feed<MostUsedPixel>(colours, PixelMethod::MostUsed), 0x10FF0000u);
    EXPECT_EQ(Feed<MostUsedPixel>(colours, PixelMethod::LeastUsed), 0x00FF0000u);
    // Compared by colour only this would be one run of three 0x00FF0000.
    EXPECT_EQ(Feed<SolidPixel>({0x00FF0000, 0x10FF0000, 0x10FF0000}, PixelMethod::Solid), 0x10FF0000u);
}

TEST_F(StaticTypesTest, MostUsedAveragesWeighByCount) {
    std::vector<uint32_t> colours(100, 0x204060);
    colours.insert(colours.end(), 10, 0xFF0000);
    EXPECT_EQ(Feed<MostUsedPixel>(colours, PixelMethod::Average), Feed<AveragePixel>(colours, PixelMethod::Average));
    EXPECT_EQ(Feed<MostUsedPixel>(colours, PixelMethod::ActionAvg), Feed<AveragePixel>(
                  std::vector<uint32_t>{0x204060, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000,
                                        0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000},
                  PixelMethod::Average));
    // Average of 100 background and 10 red is close to the background.
    uint32_t average = Feed<MostUsedPixel>(colours, PixelMethod::Average);
    EXPECT_NEAR(int(RedOf(average)), 0x20 + (0xFF - 0x20) * 10 / 110, 1);
    // TinyAverage visits the colours in ascending order with their counts.
    TinyAveragePixel tiny;
    tiny.AddWeighted(0x204060, 100);
    tiny.AddWeighted(0xFF0000, 10);
    EXPECT_EQ(Feed<MostUsedPixel>(colours, PixelMethod::TinyAverage), tiny.Result());
    // Any other method reads as Average.
    EXPECT_EQ(Feed<MostUsedPixel>(colours, PixelMethod::First), average);
}

TEST_F(StaticTypesTest, MostUsedYuvAppliesToItsAverages) {
    testSettings.pixels.UseYUV = true;
    const std::vector<uint32_t> colours = {0xFF0000, 0x0000FF, 0x0000FF};
    EXPECT_EQ(Feed<MostUsedPixel>(colours, PixelMethod::Average), Feed<AveragePixel>(colours, PixelMethod::Average));
}

TEST_F(StaticTypesTest, MostUsedCountsSaturate) {
    EntryPool<MostUsedEntry> pool;
    MostUsedPixel pixel;
    for (int i = 0; i < 70000; ++i) pixel.Set(0xA, 0, pool, testSettings.pixels);
    for (int i = 0; i < 3; ++i) pixel.Set(0xB, 0, pool, testSettings.pixels);
    EXPECT_EQ(pixel.EntryAt(pool, 0).count, 0xFFFF);
    EXPECT_EQ(pixel.Get(PixelMethod::MostUsed, 0, pool, testSettings.pixels), 0xAu);  // not wrapped down to 4464
    EXPECT_EQ(pixel.Get(PixelMethod::LeastUsed, 0, pool, testSettings.pixels), 0xBu);
    // A colour at the saturated count is never the least used.
    MostUsedPixel alone;
    for (int i = 0; i < 70000; ++i) alone.Set(0xC, 0, pool, testSettings.pixels);
    EXPECT_EQ(alone.Get(PixelMethod::LeastUsed, 0, pool, testSettings.pixels), NoPixel);
    EXPECT_EQ(alone.Get(PixelMethod::MostUsed, 0, pool, testSettings.pixels), 0xCu);
}

TEST_F(StaticTypesTest, MostUsedListStaysSortedAndGrowsByDoubling) {
    // Up to 400 colours: long lists are narrowed down before the entries
    // below a colour are counted, short ones counted whole.
    EntryPool<MostUsedEntry> pool;
    MostUsedPixel pixel;
    std::srand(3);
    std::map<uint32_t, unsigned> counts;
    for (int i = 0; i < 6000; ++i) {
        uint32_t c = uint32_t(std::rand() % 400) * 0x010101u;
        pixel.Set(c, 0, pool, testSettings.pixels);
        ++counts[c];
        // One colour takes no list.
        unsigned cap = 1;
        while (cap < pixel.length) cap *= 2;
        if (pixel.length < 2) cap = 0;
        ASSERT_EQ(pixel.Capacity(), cap);
    }
    ASSERT_EQ(pixel.length, counts.size());
    size_t i = 0;
    for (const auto& [colour, count] : counts) {
        EXPECT_EQ(pixel.EntryAt(pool, i).colour, colour) << i;
        EXPECT_EQ(pixel.EntryAt(pool, i).count, count) << i;
        ++i;
    }
}

// The leader the pixel keeps as colours arrive against a tally of all it
// was given, after every Set: ties (few colours, counts often equal), the
// change from one colour to a list, lists long enough to be narrowed before
// they are counted, and counts past saturation, where equal saturated
// counts go to the lower word. Half of the colours go through SetInPlace
// as the block's first step does, the rest where that needs room; then a
// copy of the pixel.
TEST_F(StaticTypesTest, MostUsedLeaderIsTheTallysPickAfterEverySet) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, int>> runs;  // colour, times (colour 0: random colours from `spread`)
        uint32_t spread;
    };
    const Case cases[] = {
        {"two colours alternating", {{0x20, 1}, {0x10, 1}, {0x20, 1}, {0x10, 1}, {0x30, 1}, {0x10, 1}}, 0},
        {"few colours, random", {{0, 3000}}, 5},
        {"hundreds of colours, random", {{0, 20000}}, 300},
        {"first colour overtaken from below", {{0x50, 3}, {0x40, 3}, {0x60, 5}, {0x40, 2}}, 0},
        {"both saturated, the lower word wins", {{0x7, 70000}, {0x5, 65534}, {0x9, 3}, {0x5, 5}}, 0},
    };
    for (const Case& c : cases) {
        EntryPool<MostUsedEntry> pool;
        MostUsedPixel pixel;
        std::map<uint32_t, uint32_t> tally;
        std::srand(11);
        size_t step = 0;
        for (const auto& [colour, times] : c.runs) {
            for (int i = 0; i < times; ++i, ++step) {
                const uint32_t word = colour ? colour : uint32_t(std::rand() % c.spread + 1) * 0x010203u;
                if (step % 2 == 0 || !pixel.SetInPlace(word, 0, pool, testSettings.pixels))
                    pixel.Set(word, 0, pool, testSettings.pixels);
                uint32_t& total = tally[word];
                total = std::min<uint32_t>(total + 1, 0xFFFF);
                uint32_t best = NoPixel, bestTotal = 0;
                for (const auto& [w, t] : tally)
                    if (t > bestTotal) best = w, bestTotal = t;
                ASSERT_EQ(pixel.Get(PixelMethod::MostUsed, 0, pool, testSettings.pixels), best)
                    << c.name << " after Set " << step;
            }
        }
        ASSERT_EQ(pixel.length, tally.size()) << c.name;
        // A copy answers the same and goes on counting from there.
        EntryPool<MostUsedEntry> other;
        MostUsedPixel copy;
        copy.CopyFrom(pixel, pool, other);
        for (PixelMethod method : {PixelMethod::MostUsed, PixelMethod::LeastUsed, PixelMethod::Average})
            EXPECT_EQ(copy.Get(method, 0, other, testSettings.pixels), pixel.Get(method, 0, pool, testSettings.pixels))
                << c.name << " " << PixelMethodName(method);
        const uint32_t runner = tally.rbegin()->first;
        for (uint32_t k = 0; k <= tally[pixel.leader] - tally[runner]; ++k) copy.Set(runner, 0, other, testSettings.pixels);
        if (tally[pixel.leader] < 0xFFFF && runner != pixel.leader) {
            EXPECT_EQ(copy.Get(PixelMethod::MostUsed, 0, other, testSettings.pixels), runner) << c.name;
        }
    }
}

TEST_F(StaticTypesTest, CombinationsAnswerEachMethodFromItsPart) {
    using Four = And<And<And<AveragePixel, TinyAveragePixel>, SolidPixel>, LastPixel>;
    EXPECT_STREQ(Four::TypeName(), "Average+TinyAverage+Solid+Last");
    const std::vector<uint32_t> colours = {0x0000FF, 0x0000FF, 0x000000};
    EXPECT_EQ(Feed<Four>(colours, PixelMethod::Average), 0x0000AAu);
    EXPECT_EQ(Feed<Four>(colours, PixelMethod::TinyAverage), Feed<TinyAveragePixel>(colours, PixelMethod::TinyAverage));
    EXPECT_EQ(Feed<Four>(colours, PixelMethod::Solid), 0x0000FFu);
    EXPECT_EQ(Feed<Four>(colours, PixelMethod::Last), 0x000000u);
    // Stray requests go to the first present of First, Last, Solid, Average.
    EXPECT_EQ(Feed<Four>(colours, PixelMethod::MostUsed), 0x000000u);
    using NoFirstLast = And<And<AveragePixel, TinyAveragePixel>, SolidPixel>;
    EXPECT_EQ(Feed<NoFirstLast>(colours, PixelMethod::ChangeLog), 0x0000FFu);
    using Averages = And<AveragePixel, TinyAveragePixel>;
    EXPECT_EQ(Feed<Averages>(colours, PixelMethod::First), 0x0000AAu);
    using WithList = And<And<MostUsedPixel, FirstPixel>, LastPixel>;
    const std::vector<uint32_t> listed = {1, 2, 2, 3};
    EXPECT_EQ(Feed<WithList>(listed, PixelMethod::MostUsed), 2u);
    EXPECT_EQ(Feed<WithList>(listed, PixelMethod::First), 1u);
    EXPECT_EQ(Feed<WithList>(listed, PixelMethod::Last), 3u);
    EXPECT_EQ(Feed<WithList>(listed, PixelMethod::LoopingLog), 1u);
}

}  // namespace
