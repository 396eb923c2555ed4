#include <gtest/gtest.h>

#include <omp.h>

#include <vector>

#include "align/canvas_align.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "tests/align/world.h"

namespace {

// The groups these tests hand to the code under test, reset by each fixture.
Settings testSettings;

using aligntest::View;

class CanvasAlignTest : public ::testing::Test {
protected:
    void SetUp() override {
        testSettings = Settings{};
        Quiet([&] { canvas.Reset(); });
    }
    void TearDown() override { testSettings = Settings{}; }

    template <typename F>
    static void Quiet(F&& f) {
        testing::internal::CaptureStderr();
        f();
        testing::internal::GetCapturedStderr();
    }
    static void Place(Canvas& c, const std::vector<uint32_t>& frame, unsigned w, unsigned h, Motion m) {
        Quiet([&] { c.PlaceFrame(frame.data(), w, h, m); });
    }

    Canvas canvas{testSettings.pixels};
    CanvasAligner aligner{testSettings.align};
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
        Canvas c{testSettings.pixels};
        Quiet([&] { c.Reset(); });
        CanvasAligner a{testSettings.align};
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
    testSettings.align.MotionVectorRange = {0, 0, 0, 0};
    Motion m = aligner.Align(canvas, next.data(), 160, 120);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
    testSettings.align.MotionVectorRange = {-99, -99, 59, 99};  // the true motion is just outside
    m = aligner.Align(canvas, next.data(), 160, 120);
    EXPECT_LE(m.dx, 59);
    testSettings.align.MotionVectorRange = {60, -45, 60, -45};
    m = aligner.Align(canvas, next.data(), 160, 120);
    EXPECT_EQ(m.dx, 60);
    EXPECT_EQ(m.dy, -45);
}

// The features of the canvas's one block, as the background shows it now.
std::vector<Feature> BlockFeatures(const Canvas& canvas) {
    std::vector<uint32_t> pixels(256 * 256);
    canvas.blocks().begin()->second.begin()->second.storage->GetBackgroundBlock(pixels.data(), 256);
    return ExtractFeatures(pixels.data(), Canvas::Origin, Canvas::Origin, 256, 256, 32, 32);
}

bool SameFeatures(const std::vector<Feature>& a, const std::vector<Feature>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].signature != b[i].signature) return false;
    return true;
}

TEST_F(CanvasAlignTest, OnlyBlocksWrittenSinceTheLastLookAreReadAgain) {
    Place(canvas, View(0, 0, 100, 100), 100, 100, {});
    const auto probe = View(0, 0, 100, 100);
    aligner.Align(canvas, probe.data(), 100, 100);
    const Block& block = canvas.blocks().begin()->second.begin()->second;
    ASSERT_EQ(aligner.cache().entries().size(), 1u);
    const FeatureCache::Key key{Canvas::Origin, Canvas::Origin};
    EXPECT_EQ(aligner.cache().entries().at(key).stamp, block.stamp);
    const auto before = aligner.cache().entries().at(key).features;
    EXPECT_EQ(before.size(), 64u);

    // New content written past the canvas leaves the stamp as it was: the
    // cache keeps the old features.
    const auto other = View(5000, 5000, 256, 256);
    block.storage->PutRect(1, other.data(), 256, 0, 0, 256, 256);
    aligner.Align(canvas, probe.data(), 100, 100);
    EXPECT_TRUE(SameFeatures(aligner.cache().entries().at(key).features, before));

    // Written by the canvas, the block has a new stamp and is read again.
    const uint64_t read = block.stamp;
    Quiet([&] { canvas.PutPixels(other.data(), Canvas::Origin, Canvas::Origin, 256, 256, 2); });
    EXPECT_NE(block.stamp, read);
    aligner.Align(canvas, probe.data(), 100, 100);
    const auto expected = BlockFeatures(canvas);
    ASSERT_FALSE(SameFeatures(expected, before));
    EXPECT_TRUE(SameFeatures(aligner.cache().entries().at(key).features, expected));
    EXPECT_EQ(aligner.cache().entries().at(key).stamp, block.stamp);
}

// Each cache remembers the stamps it read, so two caches on one canvas see
// every write whichever looks first, and a cache kept over a Reset sees the
// blocks made again where it read others.
TEST_F(CanvasAlignTest, CachesSharingACanvasEachSeeEveryWrite) {
    FeatureCache first, second;
    std::vector<Feature> out, previous;
    // Twice, so that the background shows the later frame.
    auto placeTwice = [&](int x, int y) {
        for (int i = 0; i < 2; ++i) Place(canvas, View(x, y, 256, 256), 256, 256, {});
    };
    placeTwice(0, 0);
    first.Refresh(canvas, 32, 32, out);
    EXPECT_TRUE(SameFeatures(out, BlockFeatures(canvas)));
    previous = out;

    placeTwice(3000, 3000);
    ASSERT_FALSE(SameFeatures(BlockFeatures(canvas), previous));
    second.Refresh(canvas, 32, 32, out);
    EXPECT_TRUE(SameFeatures(out, BlockFeatures(canvas)));
    first.Refresh(canvas, 32, 32, out);
    EXPECT_TRUE(SameFeatures(out, BlockFeatures(canvas)));
    previous = out;

    // As many writes as before the Reset: stamps counted again from there
    // would repeat the one the cache read.
    Quiet([&] { canvas.Reset(); });
    placeTwice(6000, 6000);
    placeTwice(6000, 6000);
    ASSERT_FALSE(SameFeatures(BlockFeatures(canvas), previous));
    first.Refresh(canvas, 32, 32, out);
    EXPECT_TRUE(SameFeatures(out, BlockFeatures(canvas)));
}

// A cache brought up to date write after write re-extracts only the cells
// whose windows a write touched: after every write it must hold exactly what
// a fresh cache extracts from the whole canvas. The writes fall inside a
// cell, on the last pixels of a block, astride block and cell edges, and
// over a Reset; cell sizes that divide the 253 window positions of a block
// row and those that do not, and one window per cell.
TEST_F(CanvasAlignTest, CacheKeptUpToDateMatchesAFreshOneAfterEveryWrite) {
    struct Write {
        int x, y;  // from the canvas's origin
        unsigned w, h;
        int world;  // where in the world the content comes from
    };
    const Write writes[] = {
        {0, 0, 300, 280, 0},      // four blocks, the first time
        {40, 40, 10, 10, 900},    // inside one cell
        {255, 255, 1, 1, 1900},   // the last pixel of the first block
        {252, 3, 8, 1, 2900},     // astride a block edge, on a cell's last windows
        {29, 31, 6, 6, 3900},     // astride cell edges
        {-20, 100, 40, 40, 4900}, // into a new block on the left
        {0, 0, 300, 280, 5900},   // everything again
        {-1000, -1000, 1, 1, 6900},  // far away: no other block changes
    };
    const struct {
        unsigned cw, ch;
    } cells[] = {{32, 32}, {7, 5}, {1, 1}, {300, 40}};
    for (const auto& c : cells) {
        Canvas kept{testSettings.pixels};
        Quiet([&] { kept.Reset(); });
        FeatureCache cache;
        std::vector<Feature> out, fresh;
        for (int pass = 0; pass < 2; ++pass) {
            for (const Write& w : writes) {
                const auto content = View(w.world, w.world, w.w, w.h);
                // Twice, so that the background shows the new content.
                for (int i = 0; i < 2; ++i)
                    Quiet([&] {
                        kept.PutPixels(content.data(), Canvas::Origin + w.x, Canvas::Origin + w.y, w.w, w.h, 0);
                    });
                cache.Refresh(kept, c.cw, c.ch, out);
                FeatureCache().Refresh(kept, c.cw, c.ch, fresh);
                EXPECT_TRUE(SameFeatures(out, fresh))
                    << "cells " << c.cw << "x" << c.ch << ", pass " << pass << ", write at " << w.x << "," << w.y;
            }
            // The same cache over a Reset: the blocks made again hold none
            // of what it read before.
            Quiet([&] { kept.Reset(); });
        }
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
        Canvas c{testSettings.pixels};
        Quiet([&] { c.Reset(); });
        CanvasAligner a{testSettings.align};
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
        Canvas fresh{testSettings.pixels};
        Quiet([&] { fresh.Reset(); });
        std::vector<uint32_t> map(512 * 256, TransparentBlack);
        for (unsigned y = 8; y < 256; y += 32)
            for (unsigned x = 8; x < 512; x += 32) patchAt(map, 512, x, y);
        Place(fresh, map, 512, 256, {});
        std::vector<uint32_t> frame(400 * 64, TransparentBlack);
        patchAt(frame, 400, 380, 8);

        testSettings.align.MotionVectorRange = {c.xmin, -9999, c.xmax, 9999};
        CanvasAligner a{testSettings.align};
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
        Canvas fresh{testSettings.pixels};
        Quiet([&] { fresh.Reset(); });
        std::vector<uint32_t> map(512 * 256, TransparentBlack), frame(300 * 64, TransparentBlack);
        for (unsigned i = 0; i < c.copies; ++i) {
            patchAt(map, 512, 100 + 40 * i + 8, 50 + 8, P);  // one patch per canvas cell
            patchAt(frame, 300, 40 * i + 8, 8, P);
        }
        for (unsigned t = 0; t < c.fillers; ++t) patchAt(frame, 300, 6 * t, 40, t);
        Place(fresh, map, 512, 256, {});
        CanvasAligner a{testSettings.align};
        const Motion m = a.Align(fresh, frame.data(), 300, 64);
        EXPECT_EQ(m.dx, c.expected.dx) << c.fillers << " fillers, " << c.copies << " copies";
        EXPECT_EQ(m.dy, c.expected.dy) << c.fillers << " fillers, " << c.copies << " copies";
    }
}

// The same rule on a frame large enough that its rows are counted on
// several threads: the copies of P lie in rows far apart, so that each
// thread sees at most one or two of them, and only their sum over all
// threads makes P too common to be chosen beside 50 rarer fillers.
TEST_F(CanvasAlignTest, FrameSignaturesCountedOverAllRowsWhateverTheThreads) {
    auto patchAt = [](std::vector<uint32_t>& picture, unsigned w, unsigned x, unsigned y, unsigned type) {
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c) picture[(y + r) * w + x + c] = aligntest::Grey(type + 4 * r + c);
    };
    constexpr unsigned P = 100, W = 300, H = 160;  // 297 x 157 windows
    struct Case {
        unsigned fillers, copies;
        Motion expected;
    };
    const Case cases[] = {
        {50, 5, {0, 0}},     // five copies in five rows: too common
        {49, 5, {100, 50}},  // a place of the 50 rarest is still free
        {50, 4, {100, 50}},  // fewer than 5 copies: always chosen
    };
    const int defaultThreads = omp_get_max_threads();
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        for (const Case& c : cases) {
            Canvas fresh{testSettings.pixels};
            Quiet([&] { fresh.Reset(); });
            std::vector<uint32_t> map(512 * 256, TransparentBlack), frame(W * H, TransparentBlack);
            for (unsigned i = 0; i < c.copies; ++i) {
                patchAt(map, 512, 100 + 8, 50 + 8 + 32 * i, P);  // one patch per canvas cell
                patchAt(frame, W, 8, 8 + 32 * i, P);
            }
            for (unsigned t = 0; t < c.fillers; ++t) patchAt(frame, W, 6 * t, 150, t);
            Place(fresh, map, 512, 256, {});
            CanvasAligner a{testSettings.align};
            const Motion m = a.Align(fresh, frame.data(), W, H);
            EXPECT_EQ(m.dx, c.expected.dx) << c.fillers << " fillers, " << c.copies << " copies, " << threads;
            EXPECT_EQ(m.dy, c.expected.dy) << c.fillers << " fillers, " << c.copies << " copies, " << threads;
        }
    }
    omp_set_num_threads(defaultThreads);
}

// Every signature the frame shares with the canvas scores, the ones too
// common to propose as well: patch R, seen once, proposes (100, 112) and
// (200, 50); only at (200, 50) do the five copies of patch P (too common
// beside 50 fillers seen once each) agree too, and win it the tie that the
// smaller motion would take.
TEST_F(CanvasAlignTest, SignaturesTooCommonToProposeStillScore) {
    auto patchAt = [](std::vector<uint32_t>& picture, unsigned w, unsigned x, unsigned y, unsigned type) {
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c) picture[(y + r) * w + x + c] = aligntest::Grey(type + 4 * r + c);
    };
    constexpr unsigned P = 100, R = 150;
    std::vector<uint32_t> map(512 * 256, TransparentBlack), frame(300 * 64, TransparentBlack);
    for (unsigned i = 0; i < 5; ++i) {
        patchAt(map, 512, 200 + 40 * i + 8, 50 + 8, P);  // one patch per canvas cell
        patchAt(frame, 300, 40 * i + 8, 8, P);
    }
    patchAt(frame, 300, 220, 8, R);
    patchAt(map, 512, 420, 58, R);
    patchAt(map, 512, 320, 120, R);
    for (unsigned t = 0; t < 50; ++t) patchAt(frame, 300, 6 * t, 40, t);
    Place(canvas, map, 512, 256, {});
    const Motion m = aligner.Align(canvas, frame.data(), 300, 64);
    EXPECT_EQ(m.dx, 200);
    EXPECT_EQ(m.dy, 50);
}

// A run of equal windows along a row (rows of flat colour) counts once per
// window: with 49 fillers seen once each, the strip's signature, seen five
// times, is not rare, so the 50th place of the list is its; counted once it
// would be the 50th rare signature and leave the list without a place for
// itself. Its five windows propose five motions that all score one, and the
// smallest, (96, 50), wins.
TEST_F(CanvasAlignTest, RunsOfOneSignatureCountEveryWindow) {
    std::vector<uint32_t> map(512 * 256, TransparentBlack), frame(300 * 64, TransparentBlack);
    auto stripAt = [](std::vector<uint32_t>& picture, unsigned w, unsigned x, unsigned y) {
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 8; ++c) picture[(y + r) * w + x + c] = aligntest::Grey(200 + r);
    };
    stripAt(map, 512, 108, 58);
    stripAt(frame, 300, 8, 8);
    for (unsigned t = 0; t < 49; ++t)
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c) frame[(40 + r) * 300 + 6 * t + c] = aligntest::Grey(t + 4 * r + c);
    Place(canvas, map, 512, 256, {});
    const Motion m = aligner.Align(canvas, frame.data(), 300, 64);
    EXPECT_EQ(m.dx, 96);
    EXPECT_EQ(m.dy, 50);
}

TEST_F(CanvasAlignTest, FramesTooSmallForAWindowStayPut) {
    Place(canvas, View(0, 0, 64, 64), 64, 64, {});
    const auto tiny = View(0, 0, 3, 3);
    const Motion m = aligner.Align(canvas, tiny.data(), 3, 3);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
}

}  // namespace
