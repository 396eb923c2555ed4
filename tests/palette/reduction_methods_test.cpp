// The six reduction methods on small histograms: their result lines, their
// tie rules and the weights they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>

#include "core/pixel_word.h"
#include "color/delta_e_formula.h"
#include "core/yuv.h"
#include "palette/diversity.h"
#include "palette/median_cut.h"
#include "palette/merging.h"
#include "palette/neuquant.h"
#include "palette/octree.h"

namespace {

using Histogram = ColorHistogram;

uint64_t TotalWeight(const Histogram& h) {
    uint64_t total = 0;
    for (const auto& entry : h) total += entry.second;
    return total;
}

// Runs `reduce` on `h`, returning what it printed on the error stream.
template <typename Reduce>
std::string Stderr(Reduce reduce) {
    testing::internal::CaptureStderr();
    reduce();
    return testing::internal::GetCapturedStderr();
}

const ColorComparer kRgb{DeltaEMethod::RGB, 1.0};

TEST(MedianCut, NothingToDoIsSilent) {
    Histogram h{{0x000000, 1}, {0x123456, 2}, {0xFFFFFF, 3}};
    const Histogram before = h;
    for (unsigned n : {3u, 4u, 1000u}) EXPECT_EQ(Stderr([&] { MedianCut(h, n, false); }), "") << n;
    EXPECT_EQ(h, before);
}

TEST(MedianCut, SplitsTheWidestWeightedChannel) {
    // Red range 100 (x299 = 29900) beats blue range 255 (x114 = 29070) and
    // green range 50 (x587 = 29350): the box is cut on red, so the reddest
    // colour leaves alone and the other two are averaged (rounded half up).
    Histogram h{{0x0000FF, 1}, {0x640000, 1}, {0x323280, 1}};
    EXPECT_EQ(Stderr([&] { MedianCut(h, 2, false); }), "Median-cut-reduced to 2 colors (aimed for 2)\n");
    EXPECT_EQ(h, (Histogram{{0x1919C0, 2}, {0x640000, 1}}));

    // Only blue differs: cut on blue, each half averaged.
    h = {{0x000000, 1}, {0x000010, 1}, {0x0000F0, 1}, {0x0000FF, 1}};
    MedianCut(h, 2, false);
    EXPECT_EQ(h, (Histogram{{0x000008, 2}, {0x0000F8, 2}}));
}

TEST(MedianCut, HeavyLastEntryMovesAloneAndCoincidingBoxesMerge) {
    // The heaviest colour (highest red) outweighs the rest: it moves alone.
    Histogram h{{0x100000, 1}, {0x200000, 1}, {0xF00000, 10}};
    MedianCut(h, 2, false);
    EXPECT_EQ(h, (Histogram{{0x180000, 2}, {0xF00000, 10}}));

    // Words that differ only in alpha are cut apart, but both boxes average
    // to the same opaque colour: one colour with the summed weight.
    h = {{0x00102030, 2}, {0x3F102030, 2}, {0x7F102030, 3}};
    EXPECT_EQ(Stderr([&] { MedianCut(h, 2, false); }), "Median-cut-reduced to 1 colors (aimed for 2)\n");
    EXPECT_EQ(h, (Histogram{{0x102030, 7}}));
}

TEST(MedianCut, EqualTotalsCutTheLowerBoxFirst) {
    // The first cut leaves {00, 10} and {F0, FF} with total 2 each; the
    // next cut takes box 0.
    Histogram h{{0x000000, 1}, {0x100000, 1}, {0xF00000, 1}, {0xFF0000, 1}};
    MedianCut(h, 3, false);
    EXPECT_EQ(h, (Histogram{{0x000000, 1}, {0x100000, 1}, {0xF80000, 2}}));
}

TEST(MedianCut, ManyColoursKeepTheirTotalWeight) {
    Histogram h;
    std::srand(3);
    for (int i = 0; i < 2000; ++i) h[static_cast<uint32_t>(std::rand()) & 0xFFFFFF] += 1 + std::rand() % 50;
    const uint64_t total = TotalWeight(h);
    for (unsigned n : {200u, 17u, 1u}) {
        MedianCut(h, n, false);
        EXPECT_LE(h.size(), n);
        EXPECT_EQ(TotalWeight(h), total);
    }
}

TEST(Diversity, TooFewColoursIsReported) {
    Histogram h{{0x000000, 1}, {0xFFFFFF, 1}};
    for (bool blend : {false, true})
        EXPECT_EQ(Stderr([&] { blend ? BlendDiversity(h, 2, kRgb, false) : Diversity(h, 2, kRgb); }),
                  "Not reducing histogram, aiming for 2 colors and input has 2\n");
    EXPECT_EQ(h.size(), 2u);
}

TEST(Diversity, FirstTheMostUsedThenTheFarthest) {
    const Histogram start{{0x000000, 2}, {0x101010, 9}, {0x202020, 1}, {0xFFFFFF, 1}, {0xF0F0F0, 3}};
    Histogram h = start;
    EXPECT_EQ(Stderr([&] { Diversity(h, 1, kRgb); }), "Diversity-reduced to 1 colors (aimed for 1)\n");
    EXPECT_EQ(h, (Histogram{{0x101010, 16}}));

    // White is farthest from the most used colour; every colour's weight goes
    // to its nearer pick.
    h = start;
    Diversity(h, 2, kRgb);
    EXPECT_EQ(h, (Histogram{{0x101010, 12}, {0xFFFFFF, 4}}));
}

TEST(Diversity, EqualDistancesGoToTheMoreUsedColour) {
    // Both candidates lie 16^2 from black; the more used one is picked, and
    // the other stays with black (nearer than to the new pick).
    Histogram h{{0x000000, 10}, {0x100000, 2}, {0x001000, 3}};
    Diversity(h, 2, kRgb);
    EXPECT_EQ(h, (Histogram{{0x000000, 12}, {0x001000, 3}}));
}

TEST(Diversity, AColourAsNearToTwoPicksStaysWithTheEarlier) {
    // 0x200000 lies 32^2 from black (the first pick) and from 0x400000 (the
    // farthest, picked second): its weight stays with black, also when
    // alpha is part of the difference.
    for (const uint32_t alpha : {0x00000000u, 0x10000000u}) {
        Histogram h{{alpha | 0x000000, 10}, {alpha | 0x200000, 2}, {alpha | 0x400000, 1}};
        Diversity(h, 2, kRgb);
        EXPECT_EQ(h, (Histogram{{alpha | 0x000000, 12}, {alpha | 0x400000, 1}})) << std::hex << alpha;
    }
}

TEST(Diversity, FromTheEleventhPickTheMostUsedAlternates) {
    // A heavy near-black cluster and eleven light, distant colours. Picks 1..9
    // take distant colours; pick 10 takes the most used colour left, which
    // also draws its even nearer neighbour away from black.
    Histogram h{{0x000000, 100}, {0x010101, 90}, {0x020202, 80}};
    for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0xFF00FFu, 0x00FFFFu, 0xFFFFFFu, 0x808080u,
                       0x800000u, 0x008000u, 0x000080u})
        h[c] = 1;
    const uint64_t total = TotalWeight(h);
    Histogram ten = h;
    Diversity(ten, 10, kRgb);
    EXPECT_EQ(ten.count(0x010101), 0u);
    EXPECT_EQ(ten.at(0x000000), 270u);

    Diversity(h, 11, kRgb);
    EXPECT_EQ(h.size(), 11u);
    EXPECT_EQ(h.at(0x000000), 100u);
    EXPECT_EQ(h.at(0x010101), 170u);
    EXPECT_EQ(TotalWeight(h), total);
}

TEST(Diversity, UsesTheChosenColourDifference) {
    // In RGB blue and green are equally far from black and the more used
    // blue wins; in CIE76 green is farther (its lightness counts).
    const Histogram start{{0x000000, 10}, {0x0000FF, 2}, {0x00FF00, 1}};
    Histogram rgb = start, cie = start;
    Diversity(rgb, 2, kRgb);
    Diversity(cie, 2, {DeltaEMethod::CIE76, 1.0});
    EXPECT_EQ(rgb, (Histogram{{0x000000, 11}, {0x0000FF, 2}}));
    EXPECT_EQ(cie, (Histogram{{0x000000, 12}, {0x00FF00, 1}}));
}

TEST(Diversity, FormulaDistancesOfZeroCountAsPicked) {
    // A formula that sees only red puts every colour at distance 0 from the
    // first pick: no colour is left to pick, and the group's colour is the
    // last such record in weight order.
    DeltaEFormula formula;
    ASSERT_TRUE(formula.Compile("(R1-R2)^2", 1.0));
    Histogram h{{0x100000, 5}, {0x100010, 3}, {0x100020, 1}};
    EXPECT_EQ(Stderr([&] { Diversity(h, 2, {DeltaEMethod::Formula, 1.0, &formula}); }),
              "Diversity-reduced to 1 colors (aimed for 1)\n");
    EXPECT_EQ(h, (Histogram{{0x100020, 9}}));

    // A formula of negative values leaves no colour above 0 to be the
    // farthest either; all weight goes to the first pick.
    ASSERT_TRUE(formula.Compile("-1", 1.0));
    h = {{0x100000, 5}, {0x200010, 3}, {0x300020, 1}};
    EXPECT_EQ(Stderr([&] { Diversity(h, 2, {DeltaEMethod::Formula, 1.0, &formula}); }),
              "Diversity-reduced to 1 colors (aimed for 1)\n");
    EXPECT_EQ(h, (Histogram{{0x100000, 9}}));
}

TEST(BlendDiversity, BlendsOnlyPicksThatStandMostlyForOthers) {
    // White (weight 1) stands for F0F0F0 (weight 4): 3 x 4 > 2 x 5, so the
    // group becomes (3 x 255 + 4 x 240 + 3) / 7 = 246 with weight 5.
    Histogram h{{0x000000, 10}, {0xFFFFFF, 1}, {0xF0F0F0, 4}};
    EXPECT_EQ(Stderr([&] { BlendDiversity(h, 2, kRgb, false); }), "Blend-diversity-reduced to 2 colors (aimed for 2)\n");
    EXPECT_EQ(h, (Histogram{{0x000000, 10}, {0xF6F6F6, 5}}));

    // With weight 2 white holds a third of its group (3 x 4 > 2 x 6 fails):
    // kept as it is, the alpha of a kept colour included.
    h = {{0x000000, 10}, {0x05FFFFFF, 2}, {0xF0F0F0, 4}};
    BlendDiversity(h, 2, kRgb, false);
    EXPECT_EQ(h, (Histogram{{0x000000, 10}, {0x05FFFFFF, 6}}));
}

TEST(Merging, MergesTheClosestPairByWeight) {
    Histogram h{{0x000000, 3}, {0x040404, 1}};
    EXPECT_EQ(Stderr([&] { Merging(h, 1, false); }),
              "2 colors, 1 wanted\nMerging-reduced to 1 colors (aimed for 1)\n");
    EXPECT_EQ(h, (Histogram{{0x010101, 4}}));

    // Nothing to merge: only the result line.
    EXPECT_EQ(Stderr([&] { Merging(h, 5, false); }), "Merging-reduced to 1 colors (aimed for 5)\n");
}

TEST(Merging, TiesGoToTheFirstPairInColourOrder) {
    // (0, 2) and (2, 4) are equally close; the scan meets (0, 2) first.
    Histogram h{{0x000000, 1}, {0x000002, 1}, {0x000004, 1}};
    Merging(h, 2, false);
    EXPECT_EQ(h, (Histogram{{0x000001, 2}, {0x000004, 1}}));

    // Words that differ only in alpha are at distance 0 and go first.
    h = {{0x00000010, 1}, {0x00000020, 1}, {0x7F000010, 1}};
    Merging(h, 2, false);
    EXPECT_EQ(h, (Histogram{{0x000010, 2}, {0x000020, 1}}));
}

TEST(Octree, RootChildrenArePrunedLeastPopulatedFirst) {
    // Eight colours in the eight children of the root: each is a leaf of
    // count 1, so pruning takes the lowest child indices first. Input
    // weights are ignored: every leaf weighs 1.
    const uint32_t corners[] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    Histogram h;
    for (uint32_t c : corners) h[c] = 7;
    EXPECT_EQ(Stderr([&] { Octree(h, 5, false); }), "Octree-reduced to 5 colors (aimed for 5)\n");
    EXPECT_EQ(h, (Histogram{{0x00FFFF, 1}, {0xFF0000, 1}, {0xFF00FF, 1}, {0xFFFF00, 1}, {0xFFFFFF, 1}}));
}

TEST(Octree, DeepestNodesAverageTheColoursReachingThem) {
    // Colours sharing their top five bits walk one chain; each stops at the
    // node it creates, and from level 5 on they all stop at the bottom node.
    Histogram h{{0x000000, 1}, {0x000001, 1}, {0x000002, 1}, {0x000003, 1}, {0x000004, 1}, {0x000005, 1}};
    Octree(h, 4, false);
    EXPECT_EQ(h, (Histogram{{0x000005, 1}}));  // (4 + 5 + 1) / 2

    Histogram empty;
    EXPECT_EQ(Stderr([&] { Octree(empty, 3, false); }), "Octree-reduced to 1 colors (aimed for 3)\n");
    EXPECT_EQ(empty, (Histogram{{NoPixel, 1}}));
}

TEST(Octree, NeverReturnsMoreColoursThanAsked) {
    std::srand(11);
    for (int round = 0; round < 40; ++round) {
        Histogram h;
        const int colours = 1 + std::rand() % 3000;
        // Clustered colours give deep chains as well as bushy nodes.
        const uint32_t base = static_cast<uint32_t>(std::rand()) & 0xE0E0E0;
        for (int i = 0; i < colours; ++i)
            h[(base + (static_cast<uint32_t>(std::rand()) & (round % 2 ? 0x1F1F1F : 0xFFFFFF))) & 0xFFFFFF] = 1;
        const unsigned n = 1 + static_cast<unsigned>(std::rand()) % 300;
        testing::internal::CaptureStderr();
        Octree(h, n, round % 3 == 0);
        testing::internal::GetCapturedStderr();
        EXPECT_LE(h.size(), n) << "round " << round;
        EXPECT_GE(h.size(), 1u);
    }
}

TEST(Averaging, YuvFlagReachesTheAveragingMethods) {
    // Red and blue of equal weight, reduced to one colour: the RGB average
    // is (128, 0, 128); with --yuv it is the YUV mean converted back.
    const Yuv red = YuvFromRgb(255, 0, 0), blue = YuvFromRgb(0, 0, 255);
    const uint32_t yuvMean = RgbFromYuv(double((red.y + blue.y) / 2), double((red.u + blue.u) / 2),
                                        double((red.v + blue.v) / 2));
    ASSERT_NE(yuvMean, 0x800080u);
    const struct {
        const char* name;
        void (*reduce)(Histogram&, bool);
    } methods[] = {
        {"median cut", [](Histogram& h, bool yuv) { MedianCut(h, 1, yuv); }},
        {"merging", [](Histogram& h, bool yuv) { Merging(h, 1, yuv); }},
    };
    for (const auto& m : methods)
        for (bool yuv : {false, true}) {
            Histogram h{{0xFF0000, 1}, {0x0000FF, 1}};
            testing::internal::CaptureStderr();
            m.reduce(h, yuv);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(h, (Histogram{{yuv ? yuvMean : 0x800080u, 2}})) << m.name << " yuv " << yuv;
        }
    // Blend-diversity: white stands for a heavier near-white; the blend of
    // 3 x white and 4 x F0F0F0 follows the flag as well.
    for (bool yuv : {false, true}) {
        Histogram h{{0x000000, 10}, {0xFFFFFF, 1}, {0xF0F0F0, 4}};
        Stderr([&] { BlendDiversity(h, 2, kRgb, yuv); });
        const Yuv w = YuvFromRgb(255, 255, 255), f = YuvFromRgb(240, 240, 240);
        const double inverse = 1.0 / 7;
        const uint32_t blend = yuv ? RgbFromYuv(double(3 * w.y + 4 * f.y) * inverse,
                                                double(3 * w.u + 4 * f.u) * inverse,
                                                double(3 * w.v + 4 * f.v) * inverse)
                                   : 0xF6F6F6u;
        EXPECT_EQ(h.at(blend), 5u) << "yuv " << yuv;
    }
}

TEST(NeuQuant, OneNeuronFollowsTheSamples) {
    // A corpus of 10 words: the decay interval would be 10 / 100 = 0; it is
    // 1, so alpha decays after every sample: (29/30)^10.
    Histogram h{{0x808080, 10}};
    EXPECT_EQ(Stderr([&] { NeuQuant(h, 1); }),
              "Beginning NeuQuant learning. Creating pixel corpus... of size 10..., shuffled..., done\n"
              "beginning 1D learning: initial radius=0\n"
              "finished 1D learning: final alpha=0.712471 !\n"
              "NeuQuant-reduced to 1 colors (aimed for 1)\n");
    EXPECT_EQ(h, (Histogram{{0x808080, 1}}));
}

TEST(NeuQuant, NeighboursMoveFromRadiusTwo) {
    // Grey ramp 0, 32, ..., 224: white wins the last neuron, which moves to
    // white. With 8 neurons the radius is 1 and nothing else moves.
    Histogram h{{0xFFFFFF, 1}};
    testing::internal::CaptureStderr();
    NeuQuant(h, 8);
    testing::internal::GetCapturedStderr();
    Histogram ramp;
    for (uint32_t i = 0; i < 7; ++i) ramp[i * 32 * 0x010101u] = 1;
    ramp[0xFFFFFF] = 1;
    EXPECT_EQ(h, ramp);

    // With 16 neurons the radius is 2: the direct neighbour moves with the
    // full rate too, so two neurons end on white.
    h = {{0xFFFFFF, 1}};
    const std::string err = Stderr([&] { NeuQuant(h, 16); });
    EXPECT_NE(err.find("beginning 1D learning: initial radius=2\n"), std::string::npos);
    EXPECT_NE(err.find("NeuQuant-reduced to 15 colors (aimed for 16)\n"
                       "Differences between the aim and the result are usually\n"
                       "caused by the neural network selecting the same color twice.\n"),
              std::string::npos);
    EXPECT_EQ(h.at(0xFFFFFF), 2u);
    EXPECT_EQ(h.at(0xD0D0D0), 1u);  // neuron 13 (13 x 16 = 208) is out of reach
}

TEST(NeuQuant, EmptyHistogramGivesTheGreyRamp) {
    Histogram h;
    testing::internal::CaptureStderr();
    NeuQuant(h, 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" of size 0..."), std::string::npos);
    EXPECT_EQ(h, (Histogram{{0x000000, 1}, {0x404040, 1}, {0x808080, 1}, {0xC0C0C0, 1}}));
}

TEST(NeuQuant, LearnsAPaletteThatCoversTheInput) {
    // Four clusters of equal weight: every cluster centre ends near a neuron.
    Histogram h;
    const uint32_t centres[] = {0x102030, 0xE02010, 0x20E040, 0xD0D0F0};
    for (uint32_t c : centres)
        for (uint32_t d = 0; d < 4; ++d) h[c + d * 0x010101u] = 100;
    testing::internal::CaptureStderr();
    NeuQuant(h, 8);
    testing::internal::GetCapturedStderr();
    for (uint32_t c : centres) {
        int best = 1 << 30;
        for (const auto& entry : h) {
            const int dr = int(RedOf(c)) - int(RedOf(entry.first)), dg = int(GreenOf(c)) - int(GreenOf(entry.first)),
                      db = int(BlueOf(c)) - int(BlueOf(entry.first));
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        EXPECT_LT(best, 24 * 24) << std::hex << c;
    }
}

}  // namespace
