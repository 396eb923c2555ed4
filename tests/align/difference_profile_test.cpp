#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/difference_profile.h"
#include "align/luma_pyramid.h"
#include "core/pixel_word.h"
#include "tests/align/lossy_fixtures.h"

namespace {

using aligntest::NoisyView;

constexpr unsigned W = 96, H = 72;

TEST(DifferenceProfile, TellsLossyFramesFromFramesThatShowSomethingElse) {
    struct Case {
        const char* what;
        int noise;  // up to this many steps off; negative: every channel that many steps darker
        unsigned coveredRows;  // rows replaced by unrelated content (a sprite, a scene change)
        bool lossy;
    };
    const Case cases[] = {
        {"identical", 0, 0, false},
        {"a third covered by sprites", 0, H / 3, false},
        {"every channel up to 3 off", 3, 0, true},
        {"every channel up to 8 off", 8, 0, true},
        {"noisy and partly covered", 4, H / 5, true},
        {"nothing in common", 0, H, false},
        {"a fade: every pixel 4 steps darker", -4, 0, false},
    };
    const std::vector<uint32_t> reference = NoisyView(100, 100, W, H, 0, 0);
    for (const Case& c : cases) {
        std::vector<uint32_t> frame = NoisyView(100, 100, W, H, c.noise > 0 ? c.noise : 0, 9);
        if (c.noise < 0)
            for (uint32_t& word : frame)
                for (int shift = 0; shift < 24; shift += 8) {
                    const int channel = std::max(0, static_cast<int>((word >> shift) & 0xFF) + c.noise);
                    word = (word & ~(0xFFu << shift)) | static_cast<uint32_t>(channel) << shift;
                }
        const std::vector<uint32_t> other = NoisyView(5000, 7000, W, H, 0, 0);
        std::copy(other.begin(), other.begin() + c.coveredRows * W, frame.begin());
        const DifferenceProfile p = ProfileDifferences(frame.data(), W, H, reference.data(), W, H, Motion{});
        EXPECT_EQ(p.compared, W * H) << c.what;
        EXPECT_EQ(LooksLossy(p), c.lossy) << c.what << ": exact " << p.ExactShare() << ", near "
                                          << p.ShareWithin(16);
    }
}

// In the 4x4 block world a motion two pixels off still meets the same
// block in half of the pixels; the tolerance must not let the other half
// agree as well.
TEST(DifferenceProfile, ToleranceCoversTheNoiseButNotAWrongMotion) {
    const std::vector<uint32_t> reference = NoisyView(100, 100, W, H, 0, 0);
    unsigned previous = 0;
    for (const int noise : {0, 2, 5, 10}) {
        const std::vector<uint32_t> frame = NoisyView(101, 100, W, H, noise, 7);
        const DifferenceProfile right = ProfileDifferences(frame.data(), W, H, reference.data(), W, H, Motion{1, 0});
        const DifferenceProfile wrong = ProfileDifferences(frame.data(), W, H, reference.data(), W, H, Motion{3, 0});
        const unsigned tolerance = NoiseTolerance(right);
        EXPECT_GE(tolerance, previous) << "more noise never narrows the tolerance";
        previous = tolerance;
        EXPECT_GE(right.ShareWithin(tolerance), 0.9) << noise;
        EXPECT_LT(wrong.ShareWithin(tolerance), 0.6) << noise;
    }
    EXPECT_GT(previous, NoiseTolerance(DifferenceProfile{})) << "noise widens the tolerance";
}

TEST(DifferenceProfile, ComparesOnlyOpaquePairsInsideTheReference) {
    const std::vector<uint32_t> reference = NoisyView(0, 0, W, H, 0, 0);
    std::vector<uint32_t> frame = NoisyView(10, -4, W, H, 0, 0);
    frame[0] = TransparentBlack;   // lands inside the reference, but says nothing
    frame[W * 10 + 20] = 0xFF000000u;  // masked
    const DifferenceProfile p = ProfileDifferences(frame.data(), W, H, reference.data(), W, H, Motion{10, -4});
    // Columns 0..W-11 and rows 4..H-1 land inside, two of them hidden.
    EXPECT_EQ(p.compared, (W - 10) * (H - 4) - 1);  // frame[0] lies in row 0, outside
    EXPECT_EQ(p.equal, p.compared);
    const DifferenceProfile outside =
        ProfileDifferences(frame.data(), W, H, reference.data(), W, H, Motion{static_cast<int>(W), 0});
    EXPECT_EQ(outside.compared, 0u);
    EXPECT_FALSE(LooksLossy(outside));
    const DifferenceProfile sparse = ProfileDifferences(frame.data(), W, H, reference.data(), W, H, Motion{}, 4);
    EXPECT_EQ(sparse.compared, (W / 4) * (H / 4) - 1);  // frame[0] is on the grid
}

}  // namespace

namespace {

// From the pictures' luma the profile counts what the colour comparison
// counts, but for the exact agreement it cannot see: over overlaps on
// every side, with hidden pixels in both pictures and with sparse steps.
TEST(DifferenceProfile, FromLumaCountsWhatTheColourComparisonCounts) {
    constexpr unsigned RW = 130, RH = 90;
    std::vector<uint32_t> reference = NoisyView(0, 0, RW, RH, 5, 3);
    std::vector<uint32_t> frame = NoisyView(17, 9, W, H, 5, 4);
    for (unsigned i = 0; i < frame.size(); i += 37) frame[i] = TransparentBlack;
    for (unsigned i = 5; i < reference.size(); i += 23) reference[i] = 0xFF000000u;
    LumaPyramid frameLuma, referenceLuma;
    frameLuma.Build(frame.data(), W, H, 1);
    referenceLuma.Build(reference.data(), RW, RH, 1);
    const struct {
        Motion shift;
        unsigned step;
    } cases[] = {{{17, 9}, 1},  {{17, 9}, 2},  {{-30, -20}, 1}, {{60, 40}, 2},
                 {{-5, 50}, 3}, {{50, -7}, 1}, {{0, 0}, 0},     {{static_cast<int>(RW), 0}, 1}};
    for (const auto& c : cases) {
        const DifferenceProfile colour =
            ProfileDifferences(frame.data(), W, H, reference.data(), RW, RH, c.shift, c.step);
        const DifferenceProfile luma = ProfileLumaDifferences(frameLuma.level(0), referenceLuma.level(0), c.shift, c.step);
        const std::string at = std::to_string(c.shift.dx) + "," + std::to_string(c.shift.dy) + " step " +
                               std::to_string(c.step);
        EXPECT_EQ(luma.compared, colour.compared) << at;
        EXPECT_EQ(luma.byLuma, colour.byLuma) << at;
        EXPECT_EQ(luma.lumaDrift, colour.lumaDrift) << at;
        EXPECT_EQ(luma.equal, 0u) << at;
    }
}

}  // namespace
