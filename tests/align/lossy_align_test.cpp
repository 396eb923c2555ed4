#include <gtest/gtest.h>

#include <vector>

#include "align/lossy_align.h"
#include "canvas/canvas.h"
#include "core/settings.h"
#include "tests/align/lossy_fixtures.h"

namespace {

using aligntest::NoisyView;

constexpr unsigned W = 160, H = 120;

class LossyAlignTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStderr();
        canvas.Reset();
        testing::internal::GetCapturedStderr();
    }

    // Aligns the view at world (x, y) and places it where the aligner says.
    Motion Place(int x, int y, Motion last, uint32_t seed) {
        const std::vector<uint32_t> frame = NoisyView(x, y, W, H, 5, seed);
        const LossyAligner::Result r = aligner.Align(canvas, frame.data(), W, H, last);
        EXPECT_TRUE(r.found);
        testing::internal::CaptureStderr();
        canvas.PlaceFrame(frame.data(), W, H, r.motion);
        testing::internal::GetCapturedStderr();
        return r.motion;
    }

    PixelSettings pixels;  // MostUsed: every noisy colour is kept
    AlignSettings settings;
    Canvas canvas{pixels};
    LossyAligner aligner{settings};
};

// The canvas starts on a block corner, so the picture around a frame reaches
// into the blocks up and to the left; jumps both ways are found through it.
TEST_F(LossyAlignTest, FollowsTheCameraAcrossBlocksThroughStepsAndJumps) {
    struct Step {
        Motion motion;
        bool noFastAlign;
    };
    const Step steps[] = {{{0, 0}, false}, {{2, 1}, false}, {{2, 1}, false},  {{-70, 5}, false},
                          {{3, -2}, false}, {{64, 55}, false}, {{-1, 0}, true}, {{45, -40}, true}};
    int x = 3000, y = 2000;
    Motion last;
    for (const Step& s : steps) {
        settings.NoFastAlign = s.noFastAlign;
        x += s.motion.dx;
        y += s.motion.dy;
        const Motion got = Place(x, y, last, static_cast<uint32_t>(x));
        EXPECT_EQ(got.dx, s.motion.dx) << s.motion.dx << "," << s.motion.dy;
        EXPECT_EQ(got.dy, s.motion.dy) << s.motion.dx << "," << s.motion.dy;
        last = got;
    }
}

// After a cut to a place never seen, the search still offers its closest
// motions, but the canvas supports none of them: the frame stays where the
// last one was, and the next frame follows it.
TEST_F(LossyAlignTest, AFrameTheCanvasContradictsStaysWhereTheLastOneWas) {
    const Motion first = Place(3000, 2000, Motion{}, 1);
    const Motion last = Place(3002, 2001, first, 2);
    const Motion cut = Place(9000, 7000, last, 3);
    EXPECT_EQ(cut.dx, 0);
    EXPECT_EQ(cut.dy, 0);
    const Motion after = Place(9003, 6998, cut, 4);
    EXPECT_EQ(after.dx, 3);
    EXPECT_EQ(after.dy, -2);
}

TEST_F(LossyAlignTest, AFrameWithoutDetailIsNotAligned) {
    Place(100, 100, Motion{}, 1);
    const std::vector<uint32_t> flat(W * H, 0x00404040u);
    EXPECT_FALSE(aligner.Align(canvas, flat.data(), W, H, Motion{}).found);
}

TEST_F(LossyAlignTest, KeepsToTheMotionRange) {
    settings.MotionVectorRange = MotionRange{-4, -4, 4, 4};
    Place(100, 100, Motion{}, 1);
    const Motion got = Place(150, 100, Motion{}, 2);
    EXPECT_TRUE(settings.MotionVectorRange.Contains(got)) << got.dx << "," << got.dy;
}

}  // namespace
