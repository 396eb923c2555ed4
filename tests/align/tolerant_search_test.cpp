#include <gtest/gtest.h>

#include <omp.h>

#include <vector>

#include "align/tolerant_search.h"
#include "core/pixel_word.h"
#include "tests/align/lossy_fixtures.h"

namespace {

using aligntest::NoisyView;

constexpr unsigned W = 160, H = 120;
constexpr int Noise = 6;

// The frame is the view at (x + dx, y + dy) of the one at (x, y): camera
// motion (dx, dy) against the reference.
std::vector<TolerantMatch> SearchPrevious(Motion truth, SearchWindow window, MotionRange range = {},
                                          size_t keep = 8) {
    const std::vector<uint32_t> previous = NoisyView(400, 300, W, H, Noise, 1);
    const std::vector<uint32_t> frame = NoisyView(400 + truth.dx, 300 + truth.dy, W, H, Noise, 2);
    TolerantSearch search;
    EXPECT_TRUE(search.SetFrame(frame.data(), W, H));
    LumaPyramid reference;
    reference.Build(previous.data(), W, H, TolerantSearch::Levels);
    std::vector<TolerantMatch> out;
    search.Search(reference, Motion{}, window, range, keep, out);
    return out;
}

TEST(TolerantSearch, FindsTheExactMotionOfNoisyFramesNearAndFar) {
    const Motion cases[] = {{0, 0}, {1, 0}, {3, -2}, {-37, 20}, {37, 37}, {60, -45}, {-80, 0}, {41, 79}};
    for (const Motion truth : cases) {
        const std::vector<TolerantMatch> out = SearchPrevious(truth, SearchWindow{Motion{}, 96});
        ASSERT_FALSE(out.empty()) << truth.dx << "," << truth.dy;
        EXPECT_EQ(out[0].motion.dx, truth.dx) << truth.dx << "," << truth.dy;
        EXPECT_EQ(out[0].motion.dy, truth.dy) << truth.dx << "," << truth.dy;
        // The noise alone stays far below what any wrong motion costs.
        EXPECT_LT(out[0].cost, Noise * TolerantMatch::CostScale);
        for (size_t i = 1; i < out.size(); ++i) EXPECT_GT(out[i].cost, 3 * out[0].cost + TolerantMatch::CostScale);
    }
}

TEST(TolerantSearch, StaysInsideTheWindowAndTheMotionRange) {
    // The true motion lies outside: whatever is offered must be inside.
    struct Case {
        SearchWindow window;
        MotionRange range;
    };
    const Case cases[] = {
        {{Motion{0, 0}, 10}, MotionRange{}},
        {{Motion{-50, 0}, 20}, MotionRange{}},
        {{Motion{0, 0}, 96}, MotionRange{-8, -8, 8, 8}},
    };
    for (const Case& c : cases) {
        const std::vector<TolerantMatch> out = SearchPrevious(Motion{30, -25}, c.window, c.range);
        for (const TolerantMatch& m : out) {
            EXPECT_LE(std::abs(m.motion.dx - c.window.center.dx), c.window.reach);
            EXPECT_LE(std::abs(m.motion.dy - c.window.center.dy), c.window.reach);
            EXPECT_TRUE(c.range.Contains(m.motion)) << m.motion.dx << "," << m.motion.dy;
            EXPECT_FALSE(m.motion.dx == 30 && m.motion.dy == -25);
        }
    }
    // A window around the truth that the coarse levels cannot see whole.
    const std::vector<TolerantMatch> near = SearchPrevious(Motion{30, -25}, SearchWindow{Motion{28, -24}, 3});
    ASSERT_FALSE(near.empty());
    EXPECT_EQ(near[0].motion.dx, 30);
    EXPECT_EQ(near[0].motion.dy, -25);
}

TEST(TolerantSearch, MatchesAgainstALargerPictureThroughTheOffset) {
    // A picture of the canvas around the last frame, `margin` pixels wider
    // on every side; the last frame's corner is at (margin, margin) in it.
    const int margin = 64;
    const std::vector<uint32_t> picture = NoisyView(400 - margin, 300 - margin, W + 2 * margin, H + 2 * margin, Noise, 3);
    const std::vector<uint32_t> frame = NoisyView(400 - 55, 300 + 12, W, H, Noise, 4);
    TolerantSearch search;
    ASSERT_TRUE(search.SetFrame(frame.data(), W, H));
    LumaPyramid reference;
    reference.Build(picture.data(), W + 2 * margin, H + 2 * margin, TolerantSearch::Levels);
    std::vector<TolerantMatch> out;
    search.Search(reference, Motion{margin, margin}, SearchWindow{Motion{}, 96}, MotionRange{}, 4, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].motion.dx, -55);
    EXPECT_EQ(out[0].motion.dy, 12);
}

// A window of a few pixels is searched whole at full resolution, so every
// match it offers carries the cost of its coarse grid: it must be exactly
// the cost of that motion measured on its own, also where the frame reaches
// beyond the reference and over a hole of unknown luma.
TEST(TolerantSearch, WindowCostsAreThoseOfEachMotionAlone) {
    std::vector<uint32_t> previous = NoisyView(400, 300, W, H, Noise, 5);
    for (unsigned y = 40; y < 70; ++y)
        for (unsigned x = 20; x < 90; ++x) previous[y * W + x] = TransparentBlack;
    const std::vector<uint32_t> frame = NoisyView(400 + 3, 300 - 2, W, H, Noise, 6);
    TolerantSearch search;
    ASSERT_TRUE(search.SetFrame(frame.data(), W, H));
    LumaPyramid reference;
    reference.Build(previous.data(), W, H, TolerantSearch::Levels);
    const SearchWindow windows[] = {{Motion{3, -2}, 3}, {Motion{-150, 0}, 3}, {Motion{0, 110}, 2}, {Motion{}, 1}};
    for (const SearchWindow& window : windows) {
        std::vector<TolerantMatch> out;
        search.Search(reference, Motion{}, window, MotionRange{}, 64, out);
        for (const TolerantMatch& m : out) {
            const TolerantMatch alone = search.CostOf(reference, Motion{}, m.motion);
            EXPECT_EQ(m.cost, alone.cost) << m.motion.dx << "," << m.motion.dy;
            EXPECT_EQ(m.compared, alone.compared) << m.motion.dx << "," << m.motion.dy;
        }
        if (window.center.dx == 3) {
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out[0].motion.dx, 3);
            EXPECT_EQ(out[0].motion.dy, -2);
        }
    }
}

// Where the frame hangs over a side of the reference, its points near that
// side meet the reference only at some of a row's shifts, and holes of
// unknown luma along the sides leave some of those unknown: each window's
// minima must still carry the costs of their motions alone.
TEST(TolerantSearch, WindowCostsOverTheReferencesSidesAreThoseOfEachMotionAlone) {
    std::vector<uint32_t> previous = NoisyView(400, 300, W, H, Noise, 9);
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x)
            if ((x >= W - 12 && y < H / 2) || (x < 9 && y > H / 3) || (y >= H - 7 && x > W / 2))
                previous[y * W + x] = TransparentBlack;
    const std::vector<uint32_t> frame = NoisyView(400 + 2, 300 + 1, W, H, Noise, 10);
    TolerantSearch search;
    ASSERT_TRUE(search.SetFrame(frame.data(), W, H));
    LumaPyramid reference;
    reference.Build(previous.data(), W, H, TolerantSearch::Levels);
    const SearchWindow windows[] = {{Motion{2, 1}, 3},    {Motion{100, 0}, 3},  {Motion{70, 30}, 2},
                                    {Motion{-90, -20}, 3}, {Motion{30, -60}, 3}, {Motion{-20, 60}, 2}};
    for (const SearchWindow& window : windows) {
        std::vector<TolerantMatch> out;
        search.Search(reference, Motion{}, window, MotionRange{}, 64, out);
        EXPECT_FALSE(out.empty()) << window.center.dx << "," << window.center.dy;
        for (const TolerantMatch& m : out) {
            const TolerantMatch alone = search.CostOf(reference, Motion{}, m.motion);
            EXPECT_EQ(m.cost, alone.cost) << m.motion.dx << "," << m.motion.dy;
            EXPECT_EQ(m.compared, alone.compared) << m.motion.dx << "," << m.motion.dy;
        }
    }
}

// A large window is refined level by level from coarse minima, and the
// finest level's costs are what the matches carry: each must again be the
// cost of its motion alone, where the frame hangs over the reference's
// sides (the refinement's shifts then meet the edge at different columns)
// and where it covers a hole of unknown luma.
TEST(TolerantSearch, RefinedCostsAreThoseOfEachMotionAlone) {
    std::vector<uint32_t> previous = NoisyView(400, 300, W, H, Noise, 7);
    for (unsigned y = 50; y < 90; ++y)
        for (unsigned x = 100; x < 150; ++x) previous[y * W + x] = TransparentBlack;
    const Motion truths[] = {{0, 0}, {-37, 20}, {60, -45}, {-80, 3}, {5, 79}};
    for (const Motion truth : truths) {
        const std::vector<uint32_t> frame = NoisyView(400 + truth.dx, 300 + truth.dy, W, H, Noise, 8);
        TolerantSearch search;
        ASSERT_TRUE(search.SetFrame(frame.data(), W, H));
        LumaPyramid reference;
        reference.Build(previous.data(), W, H, TolerantSearch::Levels);
        std::vector<TolerantMatch> out;
        search.Search(reference, Motion{}, SearchWindow{Motion{}, 96}, MotionRange{}, 8, out);
        ASSERT_FALSE(out.empty()) << truth.dx << "," << truth.dy;
        EXPECT_EQ(out[0].motion.dx, truth.dx);
        EXPECT_EQ(out[0].motion.dy, truth.dy);
        for (const TolerantMatch& m : out) {
            const TolerantMatch alone = search.CostOf(reference, Motion{}, m.motion);
            EXPECT_EQ(m.cost, alone.cost) << truth.dx << "," << truth.dy << ": " << m.motion.dx << "," << m.motion.dy;
            EXPECT_EQ(m.compared, alone.compared) << m.motion.dx << "," << m.motion.dy;
        }
    }
}

TEST(TolerantSearch, KeepsTheAliasesOfRepeatingTilesForTheDecision) {
    // Tiles that repeat every 32 pixels: the motions 32 apart fit as well,
    // so they must all be offered rather than one picked blindly.
    std::vector<uint32_t> previous(W * H), frame(W * H);
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            previous[y * W + x] = aligntest::BlockPixel(x % 32, y % 32);
            frame[y * W + x] = aligntest::BlockPixel((x + 5) % 32, (y + 2) % 32);
        }
    TolerantSearch search;
    ASSERT_TRUE(search.SetFrame(frame.data(), W, H));
    LumaPyramid reference;
    reference.Build(previous.data(), W, H, TolerantSearch::Levels);
    std::vector<TolerantMatch> out;
    search.Search(reference, Motion{}, SearchWindow{Motion{}, 96}, MotionRange{}, 16, out);
    unsigned aliases = 0;
    for (const TolerantMatch& m : out) {
        const bool alias = (m.motion.dx - 5) % 32 == 0 && (m.motion.dy - 2) % 32 == 0;
        aliases += alias;
        if (alias) {
            EXPECT_EQ(m.cost, 0u);
        }
    }
    EXPECT_GE(aliases, 4u);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].cost, 0u);
}

TEST(TolerantSearch, FramesAndReferencesWithoutDetailGiveNothing) {
    std::vector<uint32_t> flat(W * H, 0x00336699u);
    TolerantSearch search;
    EXPECT_FALSE(search.SetFrame(flat.data(), W, H));
    std::vector<uint32_t> transparent(W * H, TransparentBlack);
    EXPECT_FALSE(search.SetFrame(transparent.data(), W, H));

    const std::vector<uint32_t> frame = NoisyView(0, 0, W, H, Noise, 5);
    ASSERT_TRUE(search.SetFrame(frame.data(), W, H));
    LumaPyramid empty;
    std::vector<uint32_t> nothing(W * H, NoPixel);
    empty.Build(nothing.data(), W, H, TolerantSearch::Levels);
    std::vector<TolerantMatch> out(3);
    search.Search(empty, Motion{}, SearchWindow{Motion{}, 96}, MotionRange{}, 8, out);
    EXPECT_TRUE(out.empty());
}

TEST(TolerantSearch, ResultDoesNotDependOnTheNumberOfThreads) {
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const std::vector<TolerantMatch> one = SearchPrevious(Motion{-61, 33}, SearchWindow{Motion{}, 96}, {}, 12);
    omp_set_num_threads(threads < 8 ? 8 : threads);
    const std::vector<TolerantMatch> many = SearchPrevious(Motion{-61, 33}, SearchWindow{Motion{}, 96}, {}, 12);
    omp_set_num_threads(threads);
    ASSERT_EQ(one.size(), many.size());
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].motion.dx, many[i].motion.dx);
        EXPECT_EQ(one[i].motion.dy, many[i].motion.dy);
        EXPECT_EQ(one[i].cost, many[i].cost);
        EXPECT_EQ(one[i].compared, many[i].compared);
    }
}

}  // namespace
