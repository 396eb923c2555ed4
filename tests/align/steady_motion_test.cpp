/*
 * Replays short frame histories through a SteadyMotion and checks what it reports afterwards. Each
 * step of a table row becomes one call on a fresh object, in order, because the answers depend on
 * the whole sequence. Both queries are asked at the end of the history and again after a reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/steady_motion.h"

namespace {

// A history of frames: a motion placed by content (P), a frame without
// detail (B) or one placed at the carried motion (C); then what is carried
// and whether the motion is steady.
struct Step {
    enum Kind { Placed, Blank, Carried } kind;
    // Read only for Placed steps; the other kinds leave it at its default.
    Motion placed;
};
Step P(int dx, int dy) { return {Step::Placed, {dx, dy}}; }
const Step B{Step::Blank, {}};
// A frame placed at the carried motion.
const Step C{Step::Carried, {}};

TEST(SteadyMotion, CarriesOnlyASteadyMotionAndOnlyOverFramesWithoutDetail) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool carries;
        Motion carried;
        // No row expects this together with `carries`: a trailing blank frame turns a steady
        // motion into a carried one.
        bool steady;
    };
    // The carried motion is the steady one times the blank frames plus one: (1, 4) over two blanks
    // gives (3, 12). A carried placement restarts that count, so B, C, B after (2, 3) gives (4,
    // 6), not (6, 9).
    const Case cases[] = {
        {"three equal motions, two blank frames", {P(1, 4), P(1, 4), P(1, 4), B, B}, true, {3, 12}, false},
        {"one blank frame", {P(-2, 1), P(-2, 1), P(-2, 1), B}, true, {-4, 2}, false},
        {"two equal motions are not steady yet", {P(1, 4), P(1, 4), B}, false, {}, false},
        {"a change of motion starts over", {P(1, 4), P(1, 4), P(2, 4), P(2, 4), B}, false, {}, false},
        {"standing still carries nothing", {P(0, 0), P(0, 0), P(0, 0), B}, false, {}, false},
        {"no blank frame since", {P(3, 0), P(3, 0), P(3, 0)}, false, {}, true},
        {"a frame placed after the blanks ends the carry", {P(3, 0), P(3, 0), P(3, 0), B, P(3, 0)}, false, {}, true},
        {"placed at the carried motion, the camera keeps its steady motion",
         {P(2, 3), P(2, 3), P(2, 3), B, B, C}, false, {}, true},
        {"and carries it on over the next blank frames", {P(2, 3), P(2, 3), P(2, 3), B, C, B}, true, {4, 6}, false},
    };
    for (const Case& c : cases) {
        SteadyMotion s;
        for (const Step& step : c.steps) {
            if (step.kind == Step::Carried) s.PlacedCarried();
            else if (step.kind == Step::Blank) s.SkippedBlank();
            else s.Placed(step.placed);
        }
        // No row expects (99, 99), so a carry reported without writing its motion fails below.
        Motion carried{99, 99};
        EXPECT_EQ(s.Carried(carried), c.carries) << c.what;
        if (c.carries) {
            EXPECT_EQ(carried.dx, c.carried.dx) << c.what;
            EXPECT_EQ(carried.dy, c.carried.dy) << c.what;
        }
        Motion steady;
        EXPECT_EQ(s.Steady(steady), c.steady) << c.what;
        s.Reset();
        EXPECT_FALSE(s.Carried(carried)) << c.what;
        EXPECT_FALSE(s.Steady(steady)) << c.what;
    }
}

}  // namespace
