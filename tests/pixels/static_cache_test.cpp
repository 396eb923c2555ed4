// Change-log blocks read out as an animation: with the backgrounds kept
// between frames (PrepareRead), every animated method under every
// background, blur and loop setting reads exactly as pixel by pixel without
// them, and a write after the preparation is seen by the next read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pixels/pixel_methods.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "pixels/array256.h"
#include "pixels/change_log.h"

namespace {

using LogBlock = Array256x256of<ChangeLogPixel>;

// Pixels with short and long spans, several colours and runs, some never
// written; frames 0..39.
void Fill(LogBlock& block) {
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (unsigned i = 0; i < BlockPixels; i += 1 + next() % 3) {
        const unsigned first = next() % 30, span = 1 + next() % 12;
        for (unsigned f = first; f < first + span; ++f) {
            const uint32_t colour = 0x101010u * (1 + (next() >> 8) % 4) + (i & 3);
            block.PutPixel(i, colour, f);
        }
    }
}

void ExpectCachedEqualsDirect(LogBlock& block, PixelMethod method) {
    std::vector<uint32_t> rect(BlockPixels);
    // Frames before, inside and after the spans.
    for (unsigned f : {0u, 3u, 9u, 17u, 26u, 35u, 41u, 44u}) {
        block.PrepareRead(method);
        // Two reads in bands, as a picture is read, the second over rows the
        // first has already filled.
        block.GetRect(method, f, rect.data(), BlockSide, 0, 0, BlockSide, 100);
        block.GetRect(method, f, rect.data() + 100 * BlockSide, BlockSide, 0, 100, BlockSide, BlockSide - 100);
        for (unsigned i = 0; i < BlockPixels; ++i)
            ASSERT_EQ(rect[i], block.GetPixel(method, i, f)) << "method " << PixelMethodName(method) << " frame " << f << " pixel " << i;
    }
}

struct Case {
    const char* name;
    PixelMethod bg, bg0, bg1;
    int blur;
    unsigned loop;
};

class StaticCacheTest : public ::testing::TestWithParam<Case> {};

TEST_P(StaticCacheTest, AnimatedReadsMatchPixelByPixel) {
    const Case& c = GetParam();
    PixelSettings settings;
    settings.PixelMethods = AnimatedMethodsMask;
    settings.BgMethod = c.bg;
    settings.BgMethod0 = c.bg0;
    settings.BgMethod1 = c.bg1;
    settings.MotionBlurLength = c.blur;
    settings.LoopLength = c.loop;
    auto block = std::make_unique<LogBlock>(settings);
    Fill(*block);
    // Methods in the order a save reads them, so the kept results change
    // from one animated method to the next.
    for (PixelMethod method : {PixelMethod::ChangeLog, PixelMethod::LoopingAvg, PixelMethod::LoopingLog, PixelMethod::ChangeLog})
        ExpectCachedEqualsDirect(*block, method);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StaticCacheTest,
    ::testing::Values(Case{"defaults", PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, 0, 16},
                      Case{"before_first_after_last", PixelMethod::MostUsed, PixelMethod::First, PixelMethod::Last, 0, 16},
                      Case{"animated_bg_reads_most_used", PixelMethod::Average, PixelMethod::ChangeLog, PixelMethod::LeastUsed, 0, 5},
                      Case{"blur_uses_bgmethod", PixelMethod::Solid, PixelMethod::First, PixelMethod::Last, 3, 4},
                      Case{"blur_average", PixelMethod::Average, PixelMethod::MostUsed, PixelMethod::MostUsed, 2, 7}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(StaticCache, PlaybackCursorsFollowEveryOrderOfReads) {
    // Frames read forward twice (a palette pass, then the saving pass), in
    // rectangles that cover a row only in part and shift from frame to
    // frame, in steps, then backwards, and forward again after a write: every read
    // is what the pixel gives on its own.
    // Backgrounds that are and are not the colour next to them in the log.
    const PixelMethod backgrounds[][2] = {{PixelMethod::First, PixelMethod::MostUsed},
                                          {PixelMethod::LeastUsed, PixelMethod::Last}};
    for (const auto& bg : backgrounds) {
        PixelSettings settings;
        settings.PixelMethods = MethodBit(PixelMethod::ChangeLog);
        settings.BgMethod0 = bg[0];
        settings.BgMethod1 = bg[1];
        auto block = std::make_unique<LogBlock>(settings);
        Fill(*block);
        std::vector<uint32_t> rect(BlockPixels);
        auto check = [&](unsigned f, unsigned x, unsigned width) {
            block->PrepareRead(PixelMethod::ChangeLog);
            block->GetRect(PixelMethod::ChangeLog, f, rect.data(), BlockSide, x, 0, width, BlockSide);
            for (unsigned y = 0; y < BlockSide; ++y)
                for (unsigned c = 0; c < width; ++c)
                    ASSERT_EQ(rect[y * BlockSide + c], block->GetPixel(PixelMethod::ChangeLog, y * BlockSide + x + c, f))
                        << "frame " << f << " pixel " << x + c << "," << y;
        };
        for (int pass = 0; pass < 2; ++pass)
            for (unsigned f = 0; f < 45; ++f) check(f, (f * 37) % 128, 128);
        // Forward in steps over several changes, each frame read twice: a
        // pixel's kept colour must not outlast the frame it changes at.
        for (unsigned step : {4u, 7u}) {
            block->PutPixel(BlockPixels - 1, 0x00ABCDEFu, 60);  // a write drops the kept colours
            for (unsigned f = 0; f < 45; f += step) {
                check(f, 0, BlockSide);
                check(f, 0, BlockSide);
            }
        }
        for (unsigned f = 45; f-- > 0;) check(f, 0, BlockSide);
        for (unsigned f = 10; f < 50; ++f) block->PutPixel(f * 300, 0x00ABCDEFu, f);
        for (unsigned f = 0; f < 60; f += 3) check(f, 0, BlockSide);
    }
}

TEST(StaticCache, WriteAfterPreparingIsSeen) {
    PixelSettings settings;
    settings.PixelMethods = MethodBit(PixelMethod::ChangeLog);
    auto block = std::make_unique<LogBlock>(settings);
    // Pixel 5 shows A over frames 0..9: before and after that it reads A.
    for (unsigned f = 0; f < 10; ++f) block->PutPixel(5, 0x00AAAAAAu, f);
    uint32_t word = 0;
    block->PrepareRead(PixelMethod::ChangeLog);
    block->GetRect(PixelMethod::ChangeLog, 20, &word, 1, 5, 0, 1, 1);
    EXPECT_EQ(word, 0x00AAAAAAu);
    // B for frames 10..39 makes B the most used colour, so the background
    // after the span changes.
    for (unsigned f = 10; f < 40; ++f) block->PutPixel(5, 0x00BBBBBBu, f);
    block->PrepareRead(PixelMethod::ChangeLog);
    block->GetRect(PixelMethod::ChangeLog, 50, &word, 1, 5, 0, 1, 1);
    EXPECT_EQ(word, 0x00BBBBBBu);
    // And without a new preparation the old results are not used either.
    for (unsigned f = 40; f < 100; ++f) block->PutPixel(5, 0x00CCCCCCu, f);
    block->GetRect(PixelMethod::ChangeLog, 150, &word, 1, 5, 0, 1, 1);
    EXPECT_EQ(word, 0x00CCCCCCu);
}

// Rows written side by side continue runs in place, without the single
// writes' drop: PrepareWrite drops the kept results before them, so a read
// after them sees the longer run in the average shown after the span.
TEST(StaticCache, RowsWrittenSideBySideAreSeen) {
    PixelSettings settings;
    settings.PixelMethods = MethodBit(PixelMethod::ChangeLog);
    settings.BgMethod = settings.BgMethod0 = PixelMethod::MostUsed;
    settings.BgMethod1 = PixelMethod::Average;
    auto block = std::make_unique<LogBlock>(settings);
    const uint32_t a = 0x00000000u, b = 0x00F0F0F0u;
    for (unsigned f = 0; f < 2; ++f) block->PutPixel(5, a, f);
    for (unsigned f = 2; f < 21; ++f) block->PutPixel(5, b, f);
    uint32_t word = 0;
    block->PrepareRead(PixelMethod::ChangeLog);
    block->GetRect(PixelMethod::ChangeLog, 200, &word, 1, 5, 0, 1, 1);
    const uint32_t before = word;
    ASSERT_EQ(before, block->GetPixel(PixelMethod::ChangeLog, 5, 200));
    std::vector<uint16_t> later;
    for (unsigned f = 21; f < 100; ++f) {
        block->PrepareWrite();
        block->PutRectInPlace(f, &b, 1, 5, 0, 1, 1, later);
    }
    ASSERT_TRUE(later.empty());  // every write continued the run in place
    block->GetRect(PixelMethod::ChangeLog, 200, &word, 1, 5, 0, 1, 1);
    EXPECT_EQ(word, block->GetPixel(PixelMethod::ChangeLog, 5, 200));
    EXPECT_NE(word, before);
}

TEST(StaticCache, CopiedBlockReadsItsOwnPixels) {
    PixelSettings settings;
    settings.PixelMethods = MethodBit(PixelMethod::ChangeLog);
    LogBlock block(settings);
    for (unsigned f = 0; f < 5; ++f) block.PutPixel(0, 0x00123456u, f);
    block.PrepareRead(PixelMethod::ChangeLog);
    uint32_t word = 0;
    block.GetRect(PixelMethod::ChangeLog, 9, &word, 1, 0, 0, 1, 1);
    LogBlock copy(block);
    for (unsigned f = 5; f < 20; ++f) copy.PutPixel(0, 0x00654321u, f);
    copy.PrepareRead(PixelMethod::ChangeLog);
    copy.GetRect(PixelMethod::ChangeLog, 30, &word, 1, 0, 0, 1, 1);
    EXPECT_EQ(word, 0x00654321u);
    block.GetRect(PixelMethod::ChangeLog, 30, &word, 1, 0, 0, 1, 1);
    EXPECT_EQ(word, 0x00123456u);
}

}  // namespace
