// Colour counting and the palette pipeline: what is counted for stills and
// animations, the transformed variant, and the order of the --quantize steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pixel_word.h"
#include "palette/count_colors.h"
#include "palette/fixed_palettes.h"
#include "palette/reduce_palette.h"

namespace {

using Histogram = ColorHistogram;
using Pictures = std::vector<std::vector<uint32_t>>;

struct Counted {
    Histogram histogram;
    std::string err;
    bool uncovered = false;
};

Counted Count(const Pictures& pictures, WordTransform transform = nullptr, const std::vector<QuantizeStep>& steps = {}) {
    testing::internal::CaptureStderr();
    Counted c;
    c.histogram = CountColors(steps, static_cast<unsigned>(pictures.size()),
                              [&](unsigned i) { return pictures.at(i); }, transform, &c.uncovered);
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

QuantizeStep Method(QuantizeMethod method, unsigned size) {
    QuantizeStep s;
    s.method = method;
    s.size = size;
    return s;
}

QuantizeStep Fixed(std::vector<uint32_t> colours) {
    QuantizeStep s;
    s.colours = std::move(colours);
    return s;
}

TEST(CountColors, StillCountsEveryPositionOnce) {
    // Words that differ only in alpha are colours like any other; uncovered
    // positions (NoPixel) are no colour at all.
    const Counted c = Count({{0x123456, NoPixel, 0x123456, 0x7F123456, NoPixel, 0x00FFFFFF}});
    EXPECT_EQ(c.histogram, (Histogram{{0x123456, 2}, {0xFFFFFF, 1}, {0x7F123456, 1}}));
    EXPECT_TRUE(c.uncovered);
    EXPECT_EQ(c.err, "Counting colors... (1 frames)\n\rFrame 1/1, 0 so far...\n3 colors detected\n");
    EXPECT_FALSE(Count({{0x123456, 0x7F000000}}).uncovered);
}

TEST(CountColors, LargePicturesCountAsAPlainTally) {
    // Pictures large enough to be sorted by their bytes: words that differ
    // in any one byte, bytes that all words share, repeats, and a later
    // picture whose changes lie below and above what the first one held.
    struct Case {
        const char* name;
        uint32_t mask, base;
    };
    const Case cases[] = {{"every byte", 0xFFFFFFFFu, 0}, {"low bytes only", 0x000003FFu, 0x00AB0000u},
                          {"alpha and blue", 0x7F0000FFu, 0x00123400u}, {"one colour", 0, 0x00445566u}};
    for (const Case& c : cases) {
        uint32_t seed = 5;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        Pictures pictures(2, std::vector<uint32_t>(10000));
        for (uint32_t& w : pictures[0]) w = c.base | (next() & c.mask);
        pictures[1] = pictures[0];
        for (size_t j = 0; j < pictures[1].size(); j += 3) pictures[1][j] = c.base | (next() & c.mask) | 0x01000000u;
        Histogram expected;
        for (size_t j = 0; j < pictures[0].size(); ++j) {
            ++expected[pictures[0][j]];
            if (pictures[1][j] != pictures[0][j]) ++expected[pictures[0][j]], ++expected[pictures[1][j]];
        }
        EXPECT_EQ(Count(pictures).histogram, expected) << c.name;
    }
}

TEST(CountColors, UncoveredPositionsNeverVote) {
    // A position that becomes covered, and one that goes from a colour to
    // uncovered: each change counts its colour only. A transformation never
    // sees NoPixel either.
    const Pictures frames = {{NoPixel, 0xA, 0xB}, {0xC, 0xA, NoPixel}};
    const Counted c = Count(frames);
    EXPECT_EQ(c.histogram, (Histogram{{0xA, 1}, {0xB, 2}, {0xC, 1}}));
    EXPECT_TRUE(c.uncovered);
    unsigned seen = 0;
    const Counted t = Count(frames, [&](uint32_t word, unsigned, unsigned, unsigned) {
        seen += word == NoPixel;
        return word;
    });
    EXPECT_EQ(t.histogram, c.histogram);
    EXPECT_EQ(seen, 0u);
    // All uncovered: nothing to count.
    const Counted empty = Count({{NoPixel, NoPixel}});
    EXPECT_TRUE(empty.histogram.empty());
    EXPECT_TRUE(empty.uncovered);
}

TEST(CountColors, LaterFramesCountOnlyTheirChanges) {
    const std::vector<uint32_t> first = {0xA, 0xA, 0xC, 0xC};
    // A picture that never changes gives the histogram of its first frame.
    EXPECT_EQ(Count({first, first, first}).histogram, Count({first}).histogram);

    // One position goes from A to B and back: each change adds both colours.
    const Counted c = Count({first, {0xA, 0xB, 0xC, 0xC}, {0xA, 0xA, 0xC, 0xC}});
    EXPECT_EQ(c.histogram, (Histogram{{0xA, 4}, {0xB, 2}, {0xC, 2}}));
    // The progress line shows the size before the frame is counted.
    EXPECT_EQ(c.err,
              "Counting colors... (3 frames)\n\rFrame 1/3, 0 so far...\rFrame 2/3, 2 so far..."
              "\rFrame 3/3, 3 so far...\n3 colors detected\n");
}

TEST(CountColors, FixedPaletteFirstNeedsNoCount) {
    const Counted c = Count({{1, 2, 3}}, nullptr, {Fixed({0xFF0000}), Method(QuantizeMethod::MedianCut, 4)});
    EXPECT_TRUE(c.histogram.empty());
    EXPECT_EQ(c.err, "");
    // A fixed palette after a method does not stop the count.
    EXPECT_EQ(Count({{1, 2, 3}}, nullptr, {Method(QuantizeMethod::MedianCut, 4), Fixed({0xFF0000})}).histogram.size(),
              3u);
}

// A transformation that shows its inputs in the result: blue = x, green = y,
// red = frame number; the alpha byte of the source is kept.
uint32_t Reveal(uint32_t word, unsigned frameno, unsigned x, unsigned y) {
    return (word & 0xFF000000u) | (frameno & 0xFF) << 16 | (y & 0xFF) << 8 | (x & 0xFF);
}

TEST(CountColors, TransformedWordsUseThePositionIndexAsCoordinates) {
    // 300 positions: index j passes x = j >> 8 and y = j & 255.
    std::vector<uint32_t> first(300, 0x01000000), second = first;
    second[299] = 0x02000000;  // j = 299: x 1, y 43
    const Counted c = Count({first, second}, Reveal);
    Histogram expected;
    for (unsigned j = 0; j < 300; ++j) expected[0x01000000u | (j & 255) << 8 | j >> 8] += 1;
    // The change counts the old word and the new one, both with frameno 1.
    expected[0x01012B01] += 1;
    expected[0x02012B01] += 1;
    EXPECT_EQ(c.histogram, expected);
}

std::string Reduce(Histogram& h, const std::vector<QuantizeStep>& steps) {
    testing::internal::CaptureStderr();
    ReducePalette(h, steps, ReduceOptions{});
    return testing::internal::GetCapturedStderr();
}

TEST(ReducePalette, StepsRunInCommandLineOrder) {
    Histogram h;
    for (uint32_t i = 0; i < 64; ++i) h[i * 0x030507u] = 1 + i;
    const std::string err =
        Reduce(h, {Method(QuantizeMethod::BlendDiversity, 32), Method(QuantizeMethod::Diversity, 16),
                   Method(QuantizeMethod::MedianCut, 8), Method(QuantizeMethod::Merging, 6),
                   Method(QuantizeMethod::Octree, 4)});
    EXPECT_EQ(err,
              "Blend-diversity-reduced to 32 colors (aimed for 32)\n"
              "Diversity-reduced to 16 colors (aimed for 16)\n"
              "Median-cut-reduced to 8 colors (aimed for 8)\n"
              "8 colors, 6 wanted\n7 colors, 6 wanted\n"
              "Merging-reduced to 6 colors (aimed for 6)\n"
              "Octree-reduced to 4 colors (aimed for 4)\n");
    EXPECT_LE(h.size(), 4u);
}

TEST(ReducePalette, FixedPalettesAddHeavyColours) {
    // First: replaces whatever was counted.
    const std::vector<uint32_t> grid = MakeGridPalette(2, 2, 2, 2);
    Histogram h{{0x123456, 5}};
    EXPECT_EQ(Reduce(h, {Fixed(grid)}), "Added a fixed palette of 16 colors, now has 16 colors\n");
    ASSERT_EQ(h.size(), 16u);
    for (const auto& entry : h) EXPECT_EQ(entry.second, FixedColourWeight);

    // Twice: the same colours weigh double and the count does not change.
    h.clear();
    EXPECT_EQ(Reduce(h, {Fixed(grid), Fixed(grid)}),
              "Added a fixed palette of 16 colors, now has 16 colors\n"
              "Added a fixed palette of 16 colors, now has 16 colors\n");
    EXPECT_EQ(h.at(0x7F7F7F), 2 * FixedColourWeight);

    // After a method: added to the reduced set, beyond the method's target;
    // a later diversity step then keeps the heavy fixed colours first.
    h = {{0x010101, 1}, {0x020202, 1}, {0x808080, 1}, {0xFFFFFF, 2}};
    EXPECT_EQ(Reduce(h, {Method(QuantizeMethod::MedianCut, 2), Fixed({0xFF0000, 0x00FF00, 0xFF0000})}),
              "Median-cut-reduced to 2 colors (aimed for 2)\n"
              "Added a fixed palette of 3 colors, now has 4 colors\n");
    EXPECT_EQ(h.at(0xFF0000), 2 * FixedColourWeight);
    EXPECT_EQ(h.at(0x00FF00), FixedColourWeight);
    Reduce(h, {Method(QuantizeMethod::Diversity, 2)});
    EXPECT_EQ(h.count(0xFF0000) + h.count(0x00FF00), 2u);
}

TEST(ReducePalette, FixedColoursDominateMethodsThatGoByWeight) {
    // Fixed first, then diversity: only the fixed colours are there to pick.
    Histogram h{{0x111111, 100000}};
    Reduce(h, {Fixed({0x000000, 0x0000FF, 0xFFFFFF}), Method(QuantizeMethod::Diversity, 2)});
    EXPECT_EQ(h.count(0x111111), 0u);
    EXPECT_EQ(h.size(), 2u);
}

TEST(PreparePalette, GifOutputLimitsTo256) {
    std::vector<uint32_t> picture;
    for (uint32_t i = 0; i < 300; ++i) picture.push_back(i * 0x010203u);
    const std::vector<QuantizeStep> steps = {Method(QuantizeMethod::MedianCut, 280)};
    testing::internal::CaptureStderr();
    const ReducedPalette gif = PreparePalette(steps, {}, 1, [&](unsigned) { return picture; }, nullptr, true);
    const ReducedPalette png = PreparePalette(steps, {}, 1, [&](unsigned) { return picture; }, nullptr, false);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(gif.histogram, png.histogram);
    EXPECT_EQ(gif.histogram.size(), 280u);
    EXPECT_EQ(gif.limit, 256u);
    EXPECT_EQ(png.limit, 280u);
}

// A palette image whose 256 entries all held colours would have no entry
// left for the uncovered pixels: one colour gives way.
TEST(PreparePalette, UncoveredPixelsKeepAnEntryForTransparency) {
    std::vector<uint32_t> picture;
    for (uint32_t i = 0; i < 256; ++i) picture.push_back(i * 0x010203u);
    size_t colours = 256;
    const auto limits = [&](bool gif) {
        testing::internal::CaptureStderr();
        const ReducedPalette r = PreparePalette({Method(QuantizeMethod::MedianCut, 300)}, {}, 1,
                                                [&](unsigned) { return picture; }, nullptr, gif);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.histogram.size(), colours);
        return r.limit;
    };
    EXPECT_EQ(limits(true), 256u);
    EXPECT_EQ(limits(false), 256u);
    picture.push_back(NoPixel);
    EXPECT_EQ(limits(true), 255u);
    EXPECT_EQ(limits(false), 255u);
    picture.push_back(0xFEDCBA);  // 257 colours: a truecolour image, no limit
    colours = 257;
    EXPECT_EQ(limits(false), 257u);
    EXPECT_EQ(limits(true), 255u);
}

}  // namespace
