#include <gtest/gtest.h>

#include <vector>

#include "align/background_window.h"
#include "canvas/canvas.h"
#include "core/settings.h"
#include "tests/align/lossy_fixtures.h"

namespace {

using aligntest::NoisyView;

// The kept window must always equal a whole read of the same rectangle:
// through steps that keep most of it, jumps past it, writes inside and
// outside it, a window that reaches where the canvas holds nothing, and a
// Reset of the canvas. An averaging background, so that a pixel written
// again changes.
TEST(BackgroundWindow, EveryReadEqualsAWholeRead) {
    PixelSettings pixels;
    pixels.BgMethod = PixelMethod::Average;
    Canvas canvas{pixels};
    testing::internal::CaptureStderr();
    canvas.Reset();
    constexpr unsigned W = 96, H = 72, Margin = 40;
    struct Step {
        Motion motion;  // of the frame placed before the read
        bool reset = false;
    };
    const Step steps[] = {{{0, 0}},   {{5, 2}},    {{5, 2}},  {{0, 0}},   {{-60, 30}}, {{200, -180}},
                          {{-3, -1}}, {{70, 70}},  {{0, 0}, true}, {{9, 0}}, {{-1, 100}}};
    BackgroundWindow window;
    uint32_t seed = 1;
    long long wx = 0, wy = 0;
    std::vector<uint32_t> last;
    unsigned inPlace = 0;
    for (const Step& s : steps) {
        if (s.reset) canvas.Reset();
        const Canvas::Point before = canvas.origo();
        const std::vector<uint32_t> frame =
            NoisyView(before.x + s.motion.dx - Canvas::Origin, before.y + s.motion.dy - Canvas::Origin, W, H, 9, ++seed);
        canvas.PlaceFrame(frame.data(), W, H, s.motion);
        // Now and then the window trails the frame, so that the frame's
        // write falls across its edge.
        const Canvas::Point o = canvas.origo();
        wx = o.x - static_cast<long long>(Margin) + (seed % 3 == 0 ? 50 : 0);
        wy = o.y - static_cast<long long>(Margin);
        const std::vector<uint32_t>& got = window.Read(canvas, wx, wy, W + 2 * Margin, H + 2 * Margin);
        std::vector<uint32_t> whole;
        canvas.GetBackground(static_cast<int>(wx), static_cast<int>(wy), W + 2 * Margin, H + 2 * Margin, whole);
        ASSERT_EQ(got.size(), whole.size());
        size_t differing = 0;
        for (size_t i = 0; i < whole.size(); ++i) differing += got[i] != whole[i];
        EXPECT_EQ(differing, 0u) << "after motion " << s.motion.dx << "," << s.motion.dy;
        // A read that kept its rectangle says where the picture changed: it
        // is the same as the last one everywhere else.
        LumaPyramid::Rect changed;
        if (window.KeptInPlace(changed)) {
            ASSERT_EQ(last.size(), got.size());
            ++inPlace;
            size_t outside = 0, inside = 0;
            for (unsigned y = 0; y < H + 2 * Margin; ++y)
                for (unsigned x = 0; x < W + 2 * Margin; ++x) {
                    const size_t i = static_cast<size_t>(y) * (W + 2 * Margin) + x;
                    const bool within = x >= changed.x0 && x < changed.x1 && y >= changed.y0 && y < changed.y1;
                    (within ? inside : outside) += got[i] != last[i];
                }
            EXPECT_EQ(outside, 0u) << "after motion " << s.motion.dx << "," << s.motion.dy;
            EXPECT_GT(inside, 0u) << "the frame placed since changes the averages under it";
        }
        last = got;
    }
    EXPECT_GE(inPlace, 1u) << "the camera stood still between two reads";
    testing::internal::GetCapturedStderr();
}

}  // namespace
