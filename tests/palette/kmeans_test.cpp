// K-means in OkLab: the colour space's published reference values, the
// quantiser against its median-cut seed on the measure it lowers, and what
// that measure is for: the worst-served colours nearer, flat colours met
// exactly.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <vector>
#include <string>

#include "color/oklab.h"
#include "core/pixel_word.h"
#include "palette/kmeans.h"
#include "palette/median_cut.h"

namespace {

std::vector<OkLab> Entries(const ColorHistogram& palette) {
    std::vector<OkLab> entries;
    for (const auto& entry : palette) entries.push_back(OkLabFromWord(entry.first));
    return entries;
}

double NearestDistance(const OkLab& c, const std::vector<OkLab>& entries) {
    double best = 1e30;
    for (const OkLab& e : entries) best = std::min(best, OkLabDistance2(c, e));
    return std::sqrt(best);
}

// The measure k-means lowers, written out from its definition: the weighted
// sum over `colours` of the squared OkLab distance to the nearest entry of
// `palette`, less a slack for a colour whose weight is below 1/32 of the
// total over the seed's size and whose nearest entry of the median-cut
// `seed` has another seed entry within 0.03: 0.02, or the distance to that
// other entry when it is nearer.
double Cost(const ColorHistogram& colours, const ColorHistogram& palette, const ColorHistogram& seed) {
    const std::vector<OkLab> seeds = Entries(seed), entries = Entries(palette);
    std::vector<double> spacing(seeds.size(), 1e30);
    for (size_t j = 0; j < seeds.size(); ++j)
        for (size_t o = 0; o < seeds.size(); ++o)
            if (o != j) spacing[j] = std::min(spacing[j], std::sqrt(OkLabDistance2(seeds[j], seeds[o])));
    double total = 0;
    for (const auto& entry : colours) total += entry.second;
    const double flat = total / 32 / static_cast<double>(seeds.size());
    double cost = 0;
    for (const auto& [word, weight] : colours) {
        const OkLab c = OkLabFromWord(word);
        size_t own = 0;
        for (size_t j = 1; j < seeds.size(); ++j)
            if (OkLabDistance2(c, seeds[j]) < OkLabDistance2(c, seeds[own])) own = j;
        const double slack = spacing[own] <= 0.03 && weight < flat ? std::min(0.02, spacing[own]) : 0.0;
        const double beyond = std::max(0.0, NearestDistance(c, entries) - slack);
        cost += weight * beyond * beyond;
    }
    return cost;
}

// Colours in a few loose clouds, as a photograph's histogram has them.
ColorHistogram Clouds(unsigned seed, unsigned count) {
    std::mt19937 random(seed);
    std::normal_distribution<double> spread(0, 18);
    std::uniform_int_distribution<unsigned> centre(0, 5), weight(1, 50);
    const int centres[6][3] = {{30, 40, 50}, {200, 180, 150}, {90, 140, 60}, {240, 240, 250}, {150, 30, 30},
                               {60, 60, 200}};
    ColorHistogram h;
    for (unsigned i = 0; i < count; ++i) {
        const int* c = centres[centre(random)];
        uint32_t word = 0;
        for (int k = 0; k < 3; ++k)
            word = word << 8 | static_cast<uint32_t>(std::clamp<long>(std::lround(c[k] + spread(random)), 0, 255));
        AddWeight(h, word, weight(random));
    }
    return h;
}

TEST(OkLab, PublishedValues) {
    // sRGB white, black and the primaries, as the space's author lists them.
    struct Case {
        uint32_t word;
        double L, a, b;
    } cases[] = {{0xFFFFFF, 1.0, 0.0, 0.0},
                 {0x000000, 0.0, 0.0, 0.0},
                 {0xFF0000, 0.627955, 0.224863, 0.125846},
                 {0x00FF00, 0.866440, -0.233888, 0.179498},
                 {0x0000FF, 0.452014, -0.032457, -0.311528}};
    for (const Case& c : cases) {
        const OkLab lab = OkLabFromWord(c.word);
        EXPECT_NEAR(lab.L, c.L, 1e-4) << std::hex << c.word;
        EXPECT_NEAR(lab.a, c.a, 1e-4) << std::hex << c.word;
        EXPECT_NEAR(lab.b, c.b, 1e-4) << std::hex << c.word;
    }
}

TEST(OkLab, EveryColourComesBackToItself) {
    for (uint32_t r = 0; r < 256; r += 5)
        for (uint32_t g = 0; g < 256; g += 3)
            for (uint32_t b = 0; b < 256; b += 7) {
                const uint32_t word = r << 16 | g << 8 | b;
                ASSERT_EQ(WordFromOkLab(OkLabFromWord(word)), word) << std::hex << word;
            }
    // Out of gamut: clamped, never wrapped.
    EXPECT_EQ(WordFromOkLab({1.5, 0, 0}), 0xFFFFFFu);
    EXPECT_EQ(WordFromOkLab({-0.5, 0, 0}), 0x000000u);
}

TEST(KMeans, NothingToDoLeavesTheHistogram) {
    ColorHistogram h{{0x000000, 1}, {0x123456, 2}, {0xFFFFFF, 3}};
    const ColorHistogram before = h;
    for (unsigned n : {3u, 4u}) {
        testing::internal::CaptureStderr();
        KMeans(h, n, false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(h, before);
    }
}

TEST(KMeans, NeverWorseThanItsMedianCutSeedAndKeepsTheWeight) {
    // Up to 64 colours the clouds' palette is sparse (plain squared error);
    // at 256 of 20000 colours most of it is dense enough for the slack.
    struct Case {
        unsigned count, n;
    } cases[] = {{3000, 2}, {3000, 16}, {3000, 64}, {20000, 256}};
    for (unsigned seed : {1u, 2u, 3u})
        for (const Case& k : cases) {
            const unsigned n = k.n;
            const ColorHistogram colours = Clouds(seed, k.count);
            ColorHistogram cut = colours, means = colours;
            testing::internal::CaptureStderr();
            MedianCut(cut, n, false);
            KMeans(means, n, false);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("K-means-reduced to "), std::string::npos) << said;
            EXPECT_LE(means.size(), n);
            EXPECT_LT(Cost(colours, means, cut), Cost(colours, cut, cut)) << "seed " << seed << ", " << n << " colours";
            uint64_t before = 0, after = 0;
            for (const auto& e : colours) before += e.second;
            for (const auto& e : means) {
                after += e.second;
                EXPECT_EQ(AlphaOf(e.first), 0u);
            }
            EXPECT_EQ(after, before);
        }
}

TEST(KMeans, SeparateGroupsBecomeTheirMeans) {
    // Two tight groups far apart: each centre ends at its group's mean,
    // whatever the median cut began with. Weighted 3:1 inside a group, the
    // mean sits a quarter of the way from the heavier colour.
    ColorHistogram h{{0x101010, 3}, {0x141414, 1}, {0xF0F0F0, 1}, {0xF4F4F4, 1}};
    testing::internal::CaptureStderr();
    KMeans(h, 2, false);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.begin()->second, 4u);
    EXPECT_EQ(std::next(h.begin())->second, 2u);
    const unsigned dark = RedOf(h.begin()->first), light = RedOf(std::next(h.begin())->first);
    EXPECT_GE(dark, 0x10u);
    EXPECT_LE(dark, 0x12u);
    EXPECT_GE(light, 0xF1u);
    EXPECT_LE(light, 0xF3u);
}

// A grey cube of 25^3 colours, 4 pixels each, as a smooth photograph has
// them.
ColorHistogram GreyCube() {
    ColorHistogram h;
    for (uint32_t r = 104; r <= 152; r += 2)
        for (uint32_t g = 104; g <= 152; g += 2)
            for (uint32_t b = 104; b <= 152; b += 2) AddWeight(h, r << 16 | g << 8 | b, 4);
    return h;
}

TEST(KMeans, TheWorstServedColoursComeNearerWhereThePaletteIsFine) {
    // At 256 centres for the clouds, plain squared error leaves the colour
    // served worst 0.068 to 0.094 from its entry (0.081 on average over
    // these four); with the slack the centres that only split the commonest
    // colours finer spread out, to 0.065 to 0.073 (0.069).
    double sum = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        const ColorHistogram colours = Clouds(seed, 20000);
        ColorHistogram h = colours;
        testing::internal::CaptureStderr();
        KMeans(h, 256, false);
        testing::internal::GetCapturedStderr();
        const std::vector<OkLab> entries = Entries(h);
        double farthest = 0;
        for (const auto& entry : colours)
            farthest = std::max(farthest, NearestDistance(OkLabFromWord(entry.first), entries));
        sum += farthest;
    }
    EXPECT_LT(sum / 4, 0.074);
}

TEST(KMeans, AColourCoveringAFlatAreaKeepsItsOwnEntry) {
    // One grey of the cube, inside it or at its edge, covers a flat area
    // (37 or 100 times its neighbours' pixels, too few for a median-cut box
    // of its own): it is in the palette exactly, not merely within the
    // slack of an entry, where every mixed-in pixel would show on the area.
    for (uint32_t word : {0x7A8E86u, 0x6A966Au})
        for (uint32_t weight : {150u, 400u}) {
            ColorHistogram h = GreyCube();
            h[word] = weight;
            testing::internal::CaptureStderr();
            KMeans(h, 128, false);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(h.count(word), 1u) << std::hex << word << std::dec << " of " << weight << " pixels";
        }
}

TEST(KMeans, SamePaletteOnAnyNumberOfThreads) {
    // 20000 colours and 256 centres: enough work to be spread over the team.
    const ColorHistogram colours = Clouds(9, 20000);
    ColorHistogram one = colours, many = colours;
    const int threads = omp_get_max_threads();
    testing::internal::CaptureStderr();
    omp_set_num_threads(1);
    KMeans(one, 256, false);
    omp_set_num_threads(std::max(threads, 4));
    KMeans(many, 256, false);
    omp_set_num_threads(threads);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(one, many);
}

}  // namespace
