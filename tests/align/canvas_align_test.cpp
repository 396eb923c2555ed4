#include <gtest/gtest.h>

#include <omp.h>

#include <vector>

#include "align/canvas_align.h"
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

    Canvas canvas;
    CanvasAligner aligner;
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
        Canvas c;
        Quiet([&] { c.Reset(); });
        CanvasAligner a;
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
    gSettings.MotionVectorRange = {0, 0, 0, 0};
    Motion m = aligner.Align(canvas, next.data(), 160, 120);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
    gSettings.MotionVectorRange = {-99, -99, 59, 99};  // the true motion is just outside
    m = aligner.Align(canvas, next.data(), 160, 120);
    EXPECT_LE(m.dx, 59);
    gSettings.MotionVectorRange = {60, -45, 60, -45};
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
        Canvas c;
        Quiet([&] { c.Reset(); });
        CanvasAligner a;
        Place(c, View(0, 0, 64, 64), 64, 64, {});
        const Motion m = a.Align(c, black.data(), 64, 64);
        EXPECT_EQ(m.dx, 0) << threads;
        EXPECT_EQ(m.dy, 36) << threads;
    }
    omp_set_num_threads(defaultThreads);
}

TEST_F(CanvasAlignTest, FramesTooSmallForAWindowStayPut) {
    Place(canvas, View(0, 0, 64, 64), 64, 64, {});
    const auto tiny = View(0, 0, 3, 3);
    const Motion m = aligner.Align(canvas, tiny.data(), 3, 3);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
}

}  // namespace
