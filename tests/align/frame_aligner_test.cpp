#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "align/frame_aligner.h"
#include "canvas/canvas.h"
#include "core/settings.h"
#include "tests/align/world.h"

namespace {

// The groups these tests hand to the code under test, reset by each fixture.
Settings testSettings;

using aligntest::View;

struct Placed {
    Motion motion;
    bool quickRan = false;    // the image aligner reported (verbosity 3)
    bool quickSure = false;   // ... and was certain
    unsigned samples = 0;     // its sample count
};

class FrameAlignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testSettings = Settings{};
        testSettings.align.Verbosity = 3;
        aligner.Reset();
        Quiet([&] { canvas.Reset(); });
    }
    void TearDown() override {
        testSettings = Settings{};
        aligner.Reset();
    }

    template <typename F>
    static void Quiet(F&& f) {
        testing::internal::CaptureStderr();
        f();
        testing::internal::GetCapturedStderr();
    }
    // Aligns the frame and places it where the aligner says, as a run does.
    Placed Place(const std::vector<uint32_t>& frame, unsigned w, unsigned h) {
        testing::internal::CaptureStderr();
        Placed p;
        p.motion = aligner.Align(canvas, frame.data(), w, h);
        const std::string err = testing::internal::GetCapturedStderr();
        Quiet([&] { canvas.PlaceFrame(frame.data(), w, h, p.motion); });
        const size_t report = err.find("Max: ");
        p.quickRan = report != std::string::npos;
        if (p.quickRan) {
            std::sscanf(err.c_str() + report, "Max: %u", &p.samples);
            p.quickSure = err.find(" [OK]") != std::string::npos;
        }
        return p;
    }

    Canvas canvas{testSettings.pixels};
    FrameAligner aligner{testSettings.align};
};

TEST_F(FrameAlignerTest, FirstFrameGoesToTheCanvasThenTheQuickAlignerTakesOver) {
    const auto frame = View(100, 100, 160, 120);
    Placed p = Place(frame, 160, 120);
    EXPECT_FALSE(p.quickRan);  // nothing to compare with yet
    EXPECT_EQ(p.motion.dx, 0);
    EXPECT_EQ(p.motion.dy, 0);
    p = Place(frame, 160, 120);
    EXPECT_TRUE(p.quickRan);
    EXPECT_TRUE(p.quickSure);
    EXPECT_EQ(p.motion.dx, 0);
    EXPECT_EQ(p.motion.dy, 0);
}

// A quick answer leaves the canvas features alone: the blocks written
// meanwhile are read when the canvas is next looked at.
TEST_F(FrameAlignerTest, QuickAnswerDoesNotReadTheCanvasFeatures) {
    Place(View(500, 0, 270, 100), 270, 100);  // blocks 0 and 1 of its row
    const Placed p = Place(View(470, 0, 270, 100), 270, 100);  // blocks -1 and 0
    EXPECT_TRUE(p.quickSure);
    EXPECT_EQ(p.motion.dx, -30);
    const int row = Canvas::Origin / 256, column = Canvas::Origin / 256 + 1;
    ASSERT_EQ(canvas.blocks().at(row).count(column), 1u);
    const FeatureCache::Key key{column * 256, row * 256};
    EXPECT_EQ(aligner.canvasFeatures().entries().count(key), 0u);  // the first look saw an empty canvas

    // An uncertain frame sends the next look to the canvas, which reads
    // that block too.
    Place(View(9000, 9000, 270, 100), 270, 100);
    ASSERT_EQ(aligner.canvasFeatures().entries().count(key), 1u);
    EXPECT_EQ(aligner.canvasFeatures().entries().at(key).stamp, canvas.blocks().at(row).at(column).stamp);
    EXPECT_FALSE(aligner.canvasFeatures().entries().at(key).features.empty());
}

// Steady scrolling with one jump too large for the quick aligner: the jump
// is found on the canvas, and the frame after it is compared with the
// jumped frame again.
TEST_F(FrameAlignerTest, UncertainFramesAreAlignedOnTheCanvas) {
    const int steps[][2] = {{3, 1}, {3, 1}, {60, -20}, {3, 1}, {-2, 0}, {-70, 45}, {0, 0}};
    int x = 200, y = 200;
    Place(View(x, y, 160, 120), 160, 120);
    for (const auto& s : steps) {
        x += s[0];
        y += s[1];
        const Placed p = Place(View(x, y, 160, 120), 160, 120);
        EXPECT_EQ(p.motion.dx, s[0]);
        EXPECT_EQ(p.motion.dy, s[1]);
        EXPECT_TRUE(p.quickRan);
        const bool large = std::abs(s[0]) > 37 || std::abs(s[1]) > 37;
        EXPECT_EQ(p.quickSure, !large) << s[0] << "," << s[1];
    }
}

TEST_F(FrameAlignerTest, NoFastAlignAlwaysUsesTheCanvas) {
    testSettings.align.NoFastAlign = true;
    const int steps[][2] = {{0, 0}, {5, -3}, {-45, 10}, {1, 1}};
    int x = 0, y = 0;
    Place(View(x, y, 160, 120), 160, 120);
    for (const auto& s : steps) {
        x += s[0];
        y += s[1];
        const Placed p = Place(View(x, y, 160, 120), 160, 120);
        EXPECT_FALSE(p.quickRan);
        EXPECT_EQ(p.motion.dx, s[0]);
        EXPECT_EQ(p.motion.dy, s[1]);
    }
}

// The previous frame is known only by its word count: a 100 x 200 frame
// after a 200 x 100 one is compared with it as if it were 100 x 200; a frame
// of another size is not compared at all.
TEST_F(FrameAlignerTest, PreviousFrameIsComparedWhenTheWordCountMatches) {
    Place(View(0, 0, 200, 100), 200, 100);
    Placed p = Place(View(50, 0, 100, 200), 100, 200);
    EXPECT_TRUE(p.quickRan);
    EXPECT_EQ(p.samples, 4u * 7 * 18);  // the cells of a 100 x 200 frame
    p = Place(View(50, 0, 120, 200), 120, 200);
    EXPECT_FALSE(p.quickRan);
}

// Frames that show nothing to align by stay where the last frame was, and
// the frame after them is compared with the last frame that showed the
// world: no jump to the quick window's corner, no pile-up at (0, 0).
TEST_F(FrameAlignerTest, FramesWithoutDetailStayPutAndAreNoReference) {
    const unsigned w = 160, h = 120;
    std::vector<uint32_t> few(w * h, 0x7F000000u);
    for (const unsigned at : {5u, 900u, 7000u, 15000u}) few[at] = 0x00FF8040u;
    const struct {
        const char* name;
        std::vector<uint32_t> frame;
    } blanks[] = {
        {"fully transparent", std::vector<uint32_t>(w * h, 0x7F000000u)},
        {"transparent but for four pixels", few},
        {"all black", std::vector<uint32_t>(w * h, 0u)},
        {"one colour", std::vector<uint32_t>(w * h, 0x00406080u)},
    };
    for (const bool canvasOnly : {false, true}) {
        for (const auto& blank : blanks) {
            SCOPED_TRACE(std::string(blank.name) + (canvasOnly ? ", canvas only" : ""));
            SetUp();
            testSettings.align.NoFastAlign = canvasOnly;
            Place(View(300, 300, w, h), w, h);
            Place(View(303, 301, w, h), w, h);
            const Placed still = Place(blank.frame, w, h);
            EXPECT_EQ(still.motion.dx, 0);
            EXPECT_EQ(still.motion.dy, 0);
            const Placed next = Place(View(306, 302, w, h), w, h);
            EXPECT_EQ(next.motion.dx, 3);
            EXPECT_EQ(next.motion.dy, 1);
            if (!canvasOnly) {
                EXPECT_TRUE(next.quickRan);
            }
        }
    }
}

// A lone small object over one flat colour is all that shows where the
// camera went; the margin and the flat pixels agree with almost any motion,
// so the aligners alone drift or jump to the window's corner.
TEST_F(FrameAlignerTest, ALoneObjectOverFlatColourPlacesTheFrame) {
    const unsigned w = 160, h = 120;
    auto frameAt = [&](int x, int y) {
        std::vector<uint32_t> f(w * h, 0x00101820u);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c) {
                const int fx = 400 + c - x, fy = 300 + r - y;
                if (fx >= 0 && fy >= 0 && fx < static_cast<int>(w) && fy < static_cast<int>(h))
                    f[fy * w + fx] = aligntest::WorldPixel(c, r);
            }
        return f;
    };
    const int steps[][2] = {{2, 1}, {2, 1}, {-3, 0}, {0, 2}, {1, -1}, {0, 0}, {3, 3}};
    for (const bool canvasOnly : {false, true}) {
        SCOPED_TRACE(canvasOnly ? "canvas only" : "quick aligner first");
        SetUp();
        testSettings.align.NoFastAlign = canvasOnly;
        int x = 340, y = 250;
        Place(frameAt(x, y), w, h);
        for (const auto& s : steps) {
            x += s[0];
            y += s[1];
            const Placed p = Place(frameAt(x, y), w, h);
            EXPECT_EQ(p.motion.dx, s[0]);
            EXPECT_EQ(p.motion.dy, s[1]);
        }
    }
}

TEST_F(FrameAlignerTest, ResetForgetsThePreviousFrame) {
    const auto frame = View(0, 0, 64, 64);
    Place(frame, 64, 64);
    aligner.Reset();
    EXPECT_FALSE(Place(frame, 64, 64).quickRan);
}

}  // namespace
