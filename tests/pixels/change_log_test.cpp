// The change log: how Set compresses runs, the static results derived from
// the log, playback at a frame, the looping methods and motion blur.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "pixels/average.h"
#include "pixels/change_log.h"
#include "pixels/pixel_methods.h"

namespace {

// The groups these tests hand to the code under test, reset by each fixture.
Settings testSettings;

constexpr uint32_t A = 0x0000AA, B = 0x00BB00, X = 0xCC0000, G = 0x336699;

using Log = std::vector<std::pair<unsigned, uint32_t>>;  // frame, colour

class ChangeLogTest : public ::testing::Test {
protected:
    void SetUp() override { testSettings = Settings{}; }
    void TearDown() override { testSettings = Settings{}; }

    void Put(unsigned frame, uint32_t colour) { pixel.Set(colour, frame, pool, testSettings.pixels); }
    void PutRange(unsigned from, unsigned to, uint32_t colour) {  // frames from..to inclusive
        for (unsigned f = from; f <= to; ++f) Put(f, colour);
    }
    Log Entries() const {
        Log out;
        LogView view = pixel.View(pool);
        for (uint32_t i = 0; i < view.length; ++i) out.push_back({view[i].frameno, view[i].colour});
        return out;
    }
    uint32_t Get(PixelMethod method, unsigned frame = 0) const { return pixel.Get(method, frame, pool, testSettings.pixels); }

    ChangeLogPixel::Pool pool;
    ChangeLogPixel pixel;
};

TEST_F(ChangeLogTest, SetKeepsTwoEntriesPerRun) {
    Put(0, A);
    Put(1, A);
    Put(2, A);
    EXPECT_EQ(Entries(), (Log{{0, A}, {2, A}}));
    Put(3, B);
    EXPECT_EQ(Entries(), (Log{{0, A}, {3, B}}));
    Put(4, B);
    EXPECT_EQ(Entries(), (Log{{0, A}, {3, B}, {4, B}}));
    Put(5, A);
    EXPECT_EQ(Entries(), (Log{{0, A}, {3, B}, {5, A}}));
    // A frame already in the log only has its colour overwritten.
    Put(3, X);
    EXPECT_EQ(Entries(), (Log{{0, A}, {3, X}, {5, A}}));
}

TEST_F(ChangeLogTest, SetOutOfOrderKeepsFramesSorted) {
    Put(10, A);
    Put(4, B);   // before the first entry
    Put(12, A);
    Put(7, B);   // into the middle: B continues the B at 4
    Log log = Entries();
    ASSERT_TRUE(std::is_sorted(log.begin(), log.end(),
                               [](auto& a, auto& b) { return a.first < b.first; }));
    EXPECT_EQ(log, (Log{{4, B}, {7, B}, {10, A}, {12, A}}));
    EXPECT_EQ(Get(PixelMethod::ChangeLog, 8), B);
    EXPECT_EQ(Get(PixelMethod::ChangeLog, 11), A);
}

TEST_F(ChangeLogTest, StaticResultsOfAShortLog) {
    Put(0, A);
    Put(3, B);
    Put(4, B);  // A A A B B
    struct Case {
        PixelMethod method;
        uint32_t expected;
    };
    AveragePixel mean;
    mean.AddWeighted(A, 3, testSettings.pixels.UseYUV);
    mean.AddWeighted(B, 2, testSettings.pixels.UseYUV);
    AveragePixel action;  // the most used A once, B by its two frames
    action.AddWeighted(A, 1, testSettings.pixels.UseYUV);
    action.AddWeighted(B, 2, testSettings.pixels.UseYUV);
    const Case cases[] = {
        {PixelMethod::First, A},     {PixelMethod::Last, B},         {PixelMethod::MostUsed, A},     {PixelMethod::LeastUsed, B},
        {PixelMethod::Solid, A},     {PixelMethod::Average, mean.Result(testSettings.pixels.UseYUV)},           {PixelMethod::ActionAvg, action.Result(testSettings.pixels.UseYUV)},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.method), c.expected) << PixelMethodName(c.method);
    EXPECT_EQ(Get(PixelMethod::ChangeLog, 2), A);
    EXPECT_EQ(Get(PixelMethod::ChangeLog, 3), B);
}

TEST_F(ChangeLogTest, EmptyLogHasNoColourForAnyMethod) {
    for (PixelMethod method : AllPixelMethods)
        for (unsigned frame : {0u, 5u}) EXPECT_EQ(Get(method, frame), NoPixel) << PixelMethodName(method);
    testSettings.pixels.MotionBlurLength = 3;
    for (PixelMethod method : {PixelMethod::ChangeLog, PixelMethod::LoopingLog, PixelMethod::LoopingAvg}) EXPECT_EQ(Get(method, 9), NoPixel);
}

TEST_F(ChangeLogTest, PlaybackOutsideTheSpanShowsTheBackgrounds) {
    PutRange(5, 7, A);
    PutRange(8, 9, B);  // span 5..9: A A A B B
    struct Case {
        PixelMethod bg, bg0, bg1;
        unsigned frame;
        uint32_t expected;
    };
    const Case cases[] = {
        {PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, 2, A},  // before: --bgmethod by default
        {PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, 12, A},
        {PixelMethod::MostUsed, PixelMethod::Last, PixelMethod::First, 2, B},         // before uses bgmethod0
        {PixelMethod::MostUsed, PixelMethod::Last, PixelMethod::First, 12, A},        // after uses bgmethod1
        {PixelMethod::MostUsed, PixelMethod::LeastUsed, PixelMethod::Last, 4, B},
        {PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::ChangeLog, 12, A},  // an animated method reads as MostUsed
        {PixelMethod::MostUsed, PixelMethod::Last, PixelMethod::First, 5, A},         // inside the span the log itself
        {PixelMethod::MostUsed, PixelMethod::Last, PixelMethod::First, 9, B},
    };
    for (const Case& c : cases) {
        testSettings.pixels.BgMethod = c.bg;
        testSettings.pixels.BgMethod0 = c.bg0;
        testSettings.pixels.BgMethod1 = c.bg1;
        EXPECT_EQ(Get(PixelMethod::ChangeLog, c.frame), c.expected) << PixelMethodName(c.bg0) << "/" << PixelMethodName(c.bg1) << " at " << c.frame;
    }
}

TEST_F(ChangeLogTest, EndWindows) {
    Put(0, A);
    Put(10, B);
    Put(12, B);  // A for frames 0..9, B for 10..12
    struct Case {
        PixelMethod method;
        int length;
        uint32_t expected;
    };
    const Case cases[] = {
        {PixelMethod::LastNMost, 3, B},   // window 10..12
        {PixelMethod::LastNMost, 5, B},   // A 2, B 3
        {PixelMethod::LastNMost, 7, A},   // A 4, B 3
        {PixelMethod::LastNMost, -3, B},  // only B in the window: also the least used
        {PixelMethod::LastNMost, -7, B},  // least used of A 4, B 3
        {PixelMethod::LastNMost, 100, A}, // the window is clipped at frame 0
        {PixelMethod::FirstNMost, 3, A},
        {PixelMethod::FirstNMost, 12, A},  // A 10, B 2
        {PixelMethod::FirstNMost, -12, B},
        {PixelMethod::FirstNMost, -10, A},  // only A
        {PixelMethod::FirstNMost, 0, B},    // first colour that is not the most used A
        {PixelMethod::LastNMost, 0, B},
        {PixelMethod::FirstNMost, -2147483647 - 1, B},  // the widest window still works
    };
    for (const Case& c : cases) {
        testSettings.pixels.FirstLastLength = c.length;
        EXPECT_EQ(Get(c.method), c.expected) << PixelMethodName(c.method) << " f=" << c.length;
    }
}

TEST_F(ChangeLogTest, ZeroLengthWindowOfAOneColourLog) {
    Put(0, A);
    Put(1, A);
    Put(3, A);
    testSettings.pixels.FirstLastLength = 0;
    EXPECT_EQ(Get(PixelMethod::FirstNMost), A);
    EXPECT_EQ(Get(PixelMethod::LastNMost), A);
}

TEST_F(ChangeLogTest, TotalsSaturateInsteadOfWrapping) {
    // 65536 frames of A truncated to 16 bits would count as 0.
    Put(0, A);
    Put(65536, B);
    Put(65537, B);
    EXPECT_EQ(Get(PixelMethod::MostUsed), A);
    EXPECT_EQ(Get(PixelMethod::LeastUsed), B);
    EXPECT_EQ(Get(PixelMethod::Solid), A);
    testSettings.pixels.FirstLastLength = 70000;
    EXPECT_EQ(Get(PixelMethod::FirstNMost), A);
    EXPECT_EQ(Get(PixelMethod::LastNMost), A);

    // One colour over 65535 frames or more is never the least used.
    struct Case {
        unsigned lastFrame;
        uint32_t least;
    };
    for (Case c : {Case{65533, A}, Case{65534, NoPixel}, Case{200000, NoPixel}}) {
        ChangeLogPixel single;
        single.Set(A, 0, pool, testSettings.pixels);
        single.Set(A, 1, pool, testSettings.pixels);
        single.Set(A, c.lastFrame, pool, testSettings.pixels);
        EXPECT_EQ(single.Get(PixelMethod::MostUsed, 0, pool, testSettings.pixels), A);
        EXPECT_EQ(single.Get(PixelMethod::LeastUsed, 0, pool, testSettings.pixels), c.least) << c.lastFrame;
    }
}

TEST_F(ChangeLogTest, LoopingLogFoldsOntoTheLoop) {
    testSettings.pixels.LoopLength = 4;
    PutRange(0, 5, G);
    Put(6, X);
    PutRange(7, 20, G);
    for (unsigned t = 0; t < 24; ++t) EXPECT_EQ(Get(PixelMethod::LoopingLog, t), t % 4 == 2 ? X : G) << t;
}

TEST_F(ChangeLogTest, LoopingLogTakesTheLatestEntryOfThePhase) {
    testSettings.pixels.LoopLength = 4;
    PutRange(0, 9, G);
    Put(10, A);   // phase 2
    PutRange(11, 13, G);
    Put(14, B);   // phase 2 again, later
    PutRange(15, 16, G);
    Put(17, X);   // phase 1, lasting two frames: phases 1 and 2
    Put(18, X);
    PutRange(19, 30, G);
    EXPECT_EQ(Get(PixelMethod::LoopingLog, 2), X);
    EXPECT_EQ(Get(PixelMethod::LoopingLog, 5), X);
    EXPECT_EQ(Get(PixelMethod::LoopingLog, 0), G);
}

TEST_F(ChangeLogTest, LoopingAvgWeighsByFramesOfThePhase) {
    testSettings.pixels.LoopLength = 4;
    PutRange(0, 9, G);
    Put(10, A);   // phase 2
    PutRange(11, 13, G);
    PutRange(14, 15, B);  // phases 2, 3
    PutRange(16, 30, G);
    AveragePixel both;
    both.AddWeighted(A, 1, testSettings.pixels.UseYUV);
    both.AddWeighted(B, 1, testSettings.pixels.UseYUV);
    EXPECT_EQ(Get(PixelMethod::LoopingAvg, 6), both.Result(testSettings.pixels.UseYUV));
    EXPECT_EQ(Get(PixelMethod::LoopingAvg, 7), B);
    EXPECT_EQ(Get(PixelMethod::LoopingAvg, 4), G);
}

TEST_F(ChangeLogTest, MotionBlurFadesTheLastColourIntoTheBackground) {
    testSettings.pixels.MotionBlurLength = 3;
    // Ignored with blur: the trail's background is the --bgmethod result.
    testSettings.pixels.BgMethod0 = testSettings.pixels.BgMethod1 = PixelMethod::Last;
    PutRange(0, 5, G);
    PutRange(6, 7, X);  // seen last at frame 7
    auto mix = [](std::vector<uint32_t> colours) {
        AveragePixel sum;
        for (uint32_t c : colours) sum.AddWeighted(c, 1, testSettings.pixels.UseYUV);
        return sum.Result(testSettings.pixels.UseYUV);
    };
    struct Case {
        unsigned frame;
        uint32_t expected;
    };
    const Case cases[] = {
        {3, G},  {7, X},             // inside the span: the log
        {8, X},                      // the NoPixel of frame 8 adds nothing
        {9, mix({G, X})},  {10, mix({G, G, X})},
        {11, G}, {40, G},            // B samples of background only
    };
    for (const Case& c : cases) EXPECT_EQ(Get(PixelMethod::ChangeLog, c.frame), c.expected) << c.frame;

    // Before the camera came every sample is background.
    ChangeLogPixel late;
    for (unsigned f = 10; f < 14; ++f) late.Set(A, f, pool, testSettings.pixels);
    EXPECT_EQ(late.Get(PixelMethod::ChangeLog, 4, pool, testSettings.pixels), A);
    EXPECT_EQ(late.Get(PixelMethod::ChangeLog, 0, pool, testSettings.pixels), NoPixel);  // no sample at all before frame 0
}

TEST_F(ChangeLogTest, MotionBlurOfTheLoopingMethods) {
    testSettings.pixels.LoopLength = 4;
    testSettings.pixels.MotionBlurLength = 2;
    PutRange(0, 5, G);
    Put(6, X);
    PutRange(7, 20, G);
    auto mix = [](std::vector<uint32_t> colours) {
        AveragePixel sum;
        for (uint32_t c : colours) sum.AddWeighted(c, 1, testSettings.pixels.UseYUV);
        return sum.Result(testSettings.pixels.UseYUV);
    };
    for (PixelMethod method : {PixelMethod::LoopingLog, PixelMethod::LoopingAvg}) {
        EXPECT_EQ(Get(method, 2), X) << PixelMethodName(method);
        EXPECT_EQ(Get(method, 3), mix({G, X})) << PixelMethodName(method);
        EXPECT_EQ(Get(method, 4), mix({G, G, X})) << PixelMethodName(method);
        EXPECT_EQ(Get(method, 5), G) << PixelMethodName(method);  // two background phases: the blur ends
        EXPECT_EQ(Get(method, 0), mix({G, G, X})) << PixelMethodName(method);  // phases wrap backwards
    }
}

TEST_F(ChangeLogTest, FirstAfterAgreesWithBinarySearch) {
    std::srand(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<ChangeLogEntry> entries;
        uint32_t frame = uint32_t(std::rand() % 5);
        unsigned n = unsigned(std::rand() % 40);
        for (unsigned i = 0; i < n; ++i) {
            entries.push_back({frame, 0});
            // Mostly small steps, sometimes huge gaps, to upset the interpolation.
            frame += 1 + (std::rand() % 8 == 0 ? uint32_t(std::rand()) % 1000000 : uint32_t(std::rand()) % 3);
        }
        LogView view{entries.data(), uint32_t(entries.size())};
        for (int probe = 0; probe < 60; ++probe) {
            uint64_t t = entries.empty() ? uint64_t(probe)
                                         : uint64_t(std::rand()) % (uint64_t(frame) + 10);
            if (probe < 3 * int(entries.size()) && probe % 3 == 0) t = entries[probe / 3].frameno;
            auto expected = std::upper_bound(entries.begin(), entries.end(), t,
                                             [](uint64_t v, const ChangeLogEntry& e) { return v < e.frameno; }) -
                            entries.begin();
            ASSERT_EQ(view.FirstAfter(t), uint32_t(expected)) << "t=" << t;
        }
    }
}

TEST_F(ChangeLogTest, WithoutAlignmentTheFirstSetReservesOneEntryPerFile) {
    testSettings.pixels.AutoAlign = false;
    testSettings.pixels.InputFrameCount = 10;
    Put(0, A);
    EXPECT_EQ(pixel.capacity, 10u);
    for (unsigned f = 1; f < 10; ++f) Put(f, f % 2 ? A : B);
    EXPECT_EQ(pixel.capacity, 10u);
    EXPECT_EQ(Get(PixelMethod::ChangeLog, 9), A);
    EXPECT_EQ(Get(PixelMethod::ChangeLog, 8), B);

    testSettings.pixels.AutoAlign = true;
    ChangeLogPixel aligned;
    aligned.Set(A, 0, pool, testSettings.pixels);
    EXPECT_EQ(aligned.capacity, 1u);
}

TEST_F(ChangeLogTest, LongLogsGrowAndReplayEveryFrame) {
    std::srand(5);
    std::vector<uint32_t> shown;
    for (unsigned f = 0; f < 3000; ++f) {
        uint32_t colour = std::rand() % 4 == 0 ? uint32_t(std::rand() % 3) : (shown.empty() ? 0 : shown.back());
        shown.push_back(colour);
        Put(f, colour);
    }
    for (unsigned f = 0; f < shown.size(); ++f) ASSERT_EQ(Get(PixelMethod::ChangeLog, f), shown[f]) << f;
    // A copy has capacity = length and the same content.
    ChangeLogPixel::Pool other;
    ChangeLogPixel copy;
    copy.CopyFrom(pixel, pool, other);
    EXPECT_EQ(copy.capacity, pixel.length);
    for (unsigned f = 0; f < shown.size(); f += 7) ASSERT_EQ(copy.Get(PixelMethod::ChangeLog, f, other, testSettings.pixels), shown[f]);
}

}  // namespace
