/*
 * Runs the motion search of LossyCandidates on synthetic noisy views whose true motion is known
 * from their world coordinates. Each test loads a frame with SetFrame, calls Find with a
 * background picture, a null one or both in turn, and checks the motions listed. KeepAsPrevious
 * then hands the frame on, so a later Find can compare against it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "align/lossy_candidates.h"
#include "tests/align/lossy_fixtures.h"

namespace {

using aligntest::NoisyView;

constexpr unsigned W = 160, H = 120;
constexpr int M = LossyCandidates::Margin;

// The canvas background around a frame whose corner is at world (x, y).
std::vector<uint32_t> PictureAround(int x, int y, int noise) {
    // Starting M pixels up and left puts the frame's corner at (M, M) in the picture. The fixed
    // seed keeps the picture's noise apart from that of the frames, which use small seeds.
    return NoisyView(x - M, y - M, W + 2 * M, H + 2 * M, noise, 77);
}

bool Contains(const std::vector<Motion>& list, Motion m) {
    for (const Motion& c : list)
        if (c.dx == m.dx && c.dy == m.dy) return true;
    return false;
}

TEST(LossyCandidates, LeadsWithTheCameraMotionAgainstTheCanvasAndThePreviousFrame) {
    // A camera path with a pause, small steps and jumps both ways.
    const Motion path[] = {{0, 0}, {0, 0}, {3, 1}, {-62, 0}, {2, -2}, {75, 48}, {-1, 0}};
    LossyCandidates candidates;
    int x = 1000, y = 800;
    std::vector<Motion> out;
    std::vector<uint32_t> frame;
    for (size_t k = 0; k < std::size(path); ++k) {
        // Cut before x and y advance, so the frame's offset from the picture is exactly path[k]:
        // at k = 3 the picture surrounds x = 1003 and the frame starts at 941.
        const std::vector<uint32_t> picture = PictureAround(x, y, 4);
        x += path[k].dx;
        y += path[k].dy;
        frame = NoisyView(x, y, W, H, 4, static_cast<uint32_t>(k));
        ASSERT_TRUE(candidates.SetFrame(frame.data(), W, H));
        // Without the canvas from the second frame on: the previous frame
        // alone must find the motion too.
        candidates.Find(k == 0 ? picture.data() : nullptr, W + 2 * M, H + 2 * M, MotionRange{}, out);
        if (k > 0) {
            ASSERT_FALSE(out.empty()) << k;
            EXPECT_EQ(out[0].dx, path[k].dx) << k;
            EXPECT_EQ(out[0].dy, path[k].dy) << k;
        }
        candidates.Find(picture.data(), W + 2 * M, H + 2 * M, MotionRange{}, out);
        ASSERT_FALSE(out.empty()) << k;
        EXPECT_EQ(out[0].dx, path[k].dx) << k;
        EXPECT_EQ(out[0].dy, path[k].dy) << k;
        // Must follow both searches, which need the frame before this one as their previous frame.
        candidates.KeepAsPrevious();
    }
}

TEST(LossyCandidates, ToleranceFollowsTheMeasuredNoise) {
    unsigned last = 0;
    // Ascending order matters, as each tolerance has to exceed the one before it.
    for (const int noise : {0, 3, 8}) {
        LossyCandidates candidates;
        const std::vector<uint32_t> picture = PictureAround(500, 500, 0);
        const std::vector<uint32_t> frame = NoisyView(510, 495, W, H, noise, 3);
        ASSERT_TRUE(candidates.SetFrame(frame.data(), W, H));
        std::vector<Motion> out;
        candidates.Find(picture.data(), W + 2 * M, H + 2 * M, MotionRange{}, out);
        ASSERT_TRUE(Contains(out, Motion{10, -5}));
        if (noise == 0) {
            EXPECT_EQ(candidates.tolerance(), NoiseTolerance(DifferenceProfile{}));
        } else {
            EXPECT_GT(candidates.tolerance(), last) << noise;
        }
        last = candidates.tolerance();
    }
}

TEST(LossyCandidates, APreviousFrameOfAnotherSizeIsNotSearched) {
    LossyCandidates candidates;
    const std::vector<uint32_t> small = NoisyView(0, 0, W / 2, H, 2, 1);
    ASSERT_TRUE(candidates.SetFrame(small.data(), W / 2, H));
    candidates.KeepAsPrevious();
    const std::vector<uint32_t> frame = NoisyView(4, 0, W, H, 2, 2);
    ASSERT_TRUE(candidates.SetFrame(frame.data(), W, H));
    // Starts non-empty, so the check also shows that Find drops old entries.
    std::vector<Motion> out{Motion{1, 1}};
    candidates.Find(nullptr, 0, 0, MotionRange{}, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
