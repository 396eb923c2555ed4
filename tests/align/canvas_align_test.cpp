#include <gtest/gtest.h>

#include <omp.h>

#include <vector>

#include "align/canvas_align.h"
#include "core/pixel_word.h"
#include "driver/settings.h"
#include "tests/align/world.h"

namespace {

using aligntest::View;

class CanvasAlignTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSettings = Settings{};
        Quiet([&] { canvas.Reset(); });
    }
    void TearDown() override { gSettings = Settings{}; }

    template <typename F>
    static void Quiet(F&& f) {
        testing::internal::CaptureStderr();
        f();
        testing::internal::GetCapturedStderr();
    }
    static void Place(Canvas& c, const std::vector<uint32_t>& frame, unsigned w, unsigned h, Motion m) {
        Quiet([&] { c.PlaceFrame(frame.data(), w, h, m); });
    }

    Canvas canvas{gSettings.pixels};
    CanvasAligner aligner{gSettings.align};
};

TEST_F(CanvasAlignTest, EmptyCanvasMatchesNothing) {
    const auto frame = View(0, 0, 64, 48);
    const Motion m = aligner.Align(canvas, frame.data(), 64, 48);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
}

TEST_F(CanvasAlignTest, FindsMotionsFarBeyondTheQuickWindow) {
    const int motions[][2] = {{60, -45}, {-80, 0}, {0, 70}, {3, 2}, {-100, 50}, {-4, -4}};
    for (const auto& mv : motions) {
        Canvas c{gSettings.pixels};
        Quiet([&] { c.Reset(); });
        CanvasAligner a{gSettings.align};
        Place(c, View(1000, 1000, 160, 120), 160, 120, {});
        const auto next = View(1000 + mv[0], 1000 + mv[1], 160, 120);
        const Motion m = a.Align(c, next.data(), 160, 120);
        EXPECT_EQ(m.dx, mv[0]);
        EXPECT_EQ(m.dy, mv[1]);
    }
}

TEST_F(CanvasAlignTest, MotionRangeRestrictsTheAnswer) {
    Place(canvas, View(0, 0, 160, 120), 160, 120, {});
    const auto next = View(60, -45, 160, 120);
    gSettings.align.MotionVectorRange = {0, 0, 0, 0};
    Motion m = aligner.Align(canvas, next.data(), 160, 120);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
    gSettings.align.MotionVectorRange = {-99, -99, 59, 99};  // the true motion is just outside
    m = aligner.Align(canvas, next.data(), 160, 120);
    EXPECT_LE(m.dx, 59);
    gSettings.align.MotionVectorRange = {60, -45, 60, -45};
    m = aligner.Align(canvas, next.data(), 160, 120);
    EXPECT_EQ(m.dx, 60);
    EXPECT_EQ(m.dy, -45);
}

TEST_F(CanvasAlignTest, OnlyChangedBlocksAreReadAgain) {
    Place(canvas, View(0, 0, 100, 100), 100, 100, {});
    const auto probe = View(0, 0, 100, 100);
    aligner.Align(canvas, probe.data(), 100, 100);
    Block& block = canvas.blocks().begin()->second.begin()->second;
    EXPECT_FALSE(block.changed);
    ASSERT_EQ(aligner.cache().entries().size(), 1u);
    const FeatureCache::Key key{Canvas::Origin, Canvas::Origin};
    const auto before = aligner.cache().entries().at(key);
    EXPECT_EQ(before.size(), 64u);

    // New content written without the flag: the cache keeps the old features.
    const auto other = View(5000, 5000, 256, 256);
    block.storage->PutRect(1, other.data(), 256, 0, 0, 256, 256);
    aligner.Align(canvas, probe.data(), 100, 100);
    const auto& kept = aligner.cache().entries().at(key);
    ASSERT_EQ(kept.size(), before.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].signature, before[i].signature);

    // With the flag the block is rendered and extracted again.
    block.changed = true;
    aligner.Align(canvas, probe.data(), 100, 100);
    EXPECT_FALSE(block.changed);
    std::vector<uint32_t> pixels(256 * 256);
    block.storage->GetBackgroundBlock(pixels.data(), 256);
    const auto expected = ExtractFeatures(pixels.data(), Canvas::Origin, Canvas::Origin, 256, 256, 32, 32);
    const auto& fresh = aligner.cache().entries().at(key);
    ASSERT_EQ(fresh.size(), expected.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(fresh[i].x, expected[i].x);
        EXPECT_EQ(fresh[i].y, expected[i].y);
        EXPECT_EQ(fresh[i].signature, expected[i].signature);
    }
}

// A black frame has only all-zero signatures, which also stand for the
// canvas's empty cells. On a canvas holding one 64 x 64 frame in the corner
// of a block, empty cells start every 32 pixels except at (0..32, 0..32);
// the smallest motion that puts four of them under the 61 x 61 window
// positions of the frame is (0, 36), the first in candidate order.
TEST_F(CanvasAlignTest, BlackFrameMatchesEmptyCanvasCellsWhateverTheThreads) {
    const std::vector<uint32_t> black(64 * 64, 0);
    const int defaultThreads = omp_get_max_threads();
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        Canvas c{gSettings.pixels};
        Quiet([&] { c.Reset(); });
        CanvasAligner a{gSettings.align};
        Place(c, View(0, 0, 64, 64), 64, 64, {});
        const Motion m = a.Align(c, black.data(), 64, 64);
        EXPECT_EQ(m.dx, 0) << threads;
        EXPECT_EQ(m.dy, 36) << threads;
    }
    omp_set_num_threads(defaultThreads);
}

// Each frame position proposes the motions to the first 80 canvas positions
// of its signature (in x, then y order) that lie inside the motion range.
// Here the canvas holds one 4x4 patch in every 32 x 32 cell of two blocks
// (everything else transparent), so each cell's only valid window is the
// patch: 16 columns of 8 positions. The frame shows the patch once, at
// (380, 8); the patch at canvas x 392 would need only motion (12, 0), but it
// is in the 13th column.
TEST_F(CanvasAlignTest, ProposalsStopAfterEightyPositionsInRange) {
    auto patchAt = [](std::vector<uint32_t>& picture, unsigned w, unsigned x, unsigned y) {
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c) picture[(y + r) * w + x + c] = aligntest::Grey(10 + 4 * r + c);
    };
    struct Case {
        int xmin, xmax;
        Motion expected;
    };
    const Case cases[] = {
        {-9999, 9999, {-84, 0}},  // columns 0..9 only: the nearest is x 296
        {-83, 9999, {12, 0}},     // out-of-range positions do not use up the 80
        {-83, 11, {-20, 0}},
    };
    for (const Case& c : cases) {
        Canvas fresh{gSettings.pixels};
        Quiet([&] { fresh.Reset(); });
        std::vector<uint32_t> map(512 * 256, TransparentBlack);
        for (unsigned y = 8; y < 256; y += 32)
            for (unsigned x = 8; x < 512; x += 32) patchAt(map, 512, x, y);
        Place(fresh, map, 512, 256, {});
        std::vector<uint32_t> frame(400 * 64, TransparentBlack);
        patchAt(frame, 400, 380, 8);

        gSettings.align.MotionVectorRange = {c.xmin, -9999, c.xmax, 9999};
        CanvasAligner a{gSettings.align};
        const Motion m = a.Align(fresh, frame.data(), 400, 64);
        EXPECT_EQ(m.dx, c.expected.dx) << c.xmin << ".." << c.xmax;
        EXPECT_EQ(m.dy, c.expected.dy) << c.xmin << ".." << c.xmax;
    }
}

// Which frame signatures propose motions: the 50 rarest, and every one seen
// fewer than 5 times. The frame holds `fillers` distinct patches once each
// (none of them on the canvas) and `copies` of patch P, which the canvas
// holds in the same arrangement 100 pixels right and 50 down. Without a
// proposal from P only the small motions are tried, and none matches.
TEST_F(CanvasAlignTest, OnlyRareFrameSignaturesPropose) {
    // Patch type t: greys t, t+1, ..., t+15 row by row; every type differs.
    auto patchAt = [](std::vector<uint32_t>& picture, unsigned w, unsigned x, unsigned y, unsigned type) {
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c) picture[(y + r) * w + x + c] = aligntest::Grey(type + 4 * r + c);
    };
    constexpr unsigned P = 100;
    struct Case {
        unsigned fillers, copies;
        Motion expected;
    };
    const Case cases[] = {
        {50, 4, {100, 50}},  // fewer than 5 copies: always chosen
        {50, 5, {0, 0}},     // 50 rarer signatures fill the list
        {49, 5, {100, 50}},  // the 50th place is still free
        {0, 5, {100, 50}},
    };
    for (const Case& c : cases) {
        Canvas fresh{gSettings.pixels};
        Quiet([&] { fresh.Reset(); });
        std::vector<uint32_t> map(512 * 256, TransparentBlack), frame(300 * 64, TransparentBlack);
        for (unsigned i = 0; i < c.copies; ++i) {
            patchAt(map, 512, 100 + 40 * i + 8, 50 + 8, P);  // one patch per canvas cell
            patchAt(frame, 300, 40 * i + 8, 8, P);
        }
        for (unsigned t = 0; t < c.fillers; ++t) patchAt(frame, 300, 6 * t, 40, t);
        Place(fresh, map, 512, 256, {});
        CanvasAligner a{gSettings.align};
        const Motion m = a.Align(fresh, frame.data(), 300, 64);
        EXPECT_EQ(m.dx, c.expected.dx) << c.fillers << " fillers, " << c.copies << " copies";
        EXPECT_EQ(m.dy, c.expected.dy) << c.fillers << " fillers, " << c.copies << " copies";
    }
}

TEST_F(CanvasAlignTest, FramesTooSmallForAWindowStayPut) {
    Place(canvas, View(0, 0, 64, 64), 64, 64, {});
    const auto tiny = View(0, 0, 3, 3);
    const Motion m = aligner.Align(canvas, tiny.data(), 3, 3);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
}

}  // namespace
