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
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
