#include "core/frame_team.h"

#include <gtest/gtest.h>

// The team of a frame's loops: a thread per 16384 pixels, never none, never
// more than there are.
TEST(FrameTeamSize, GrowsWithTheFrameWithinTheProcessors) {
    struct Case {
        unsigned long pixels;
        unsigned processors, team;
    } cases[] = {
        {0, 15, 1},           {16383, 15, 1},      {16384, 15, 1},  {32768, 15, 2},
        {320 * 240, 15, 4},   {640 * 480, 15, 15}, {640 * 480, 8, 8}, {320 * 240, 1, 1},
        {320 * 240, 0, 1},    {1ul << 40, 15, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameTeamSize(c.pixels, c.processors), c.team) << c.pixels << " pixels, " << c.processors;
}
