// The dithered writer: image kind by palette size, the transparent entry,
// the plan entry a threshold value selects, error diffusion and the
// transformed variants.
#include <gtest/gtest.h>
#include <omp.h>

#include <map>
#include <vector>

#include "core/pixel_word.h"
#include "core/settings.h"
#include "dither/bayer.h"
#include "dither/dither_palette.h"
#include "input/transform.h"
#include "dither/plans.h"
#include "output/dithered_writer.h"
#include "output/plan_cache.h"
#include "output/transform_cache.h"

namespace {

constexpr uint32_t Black = 0x000000, White = 0xFFFFFF;

struct Fixture {
    DitherSettings dither;
    OutputSettings output;
    DitherPalette palette;
    DitherMatrices matrices;
    PlanCache plans;
    TransformCache* transform = nullptr;

    Fixture(const std::vector<uint32_t>& words, unsigned matrix = 8, unsigned count = 32) {
        dither.DitherMatrixWidth = dither.DitherMatrixHeight = static_cast<int>(matrix);
        dither.DithCount = count;
        std::map<uint32_t, uint32_t> histogram;
        for (uint32_t w : words) histogram[w] = 1;
        Rebuild(histogram);
    }
    void Rebuild(const std::map<uint32_t, uint32_t>& histogram) {
        palette = BuildDitherPalette(histogram, histogram.size(), dither, {});
        matrices = MakeDitherMatrices(static_cast<unsigned>(dither.DitherMatrixWidth),
                                      static_cast<unsigned>(dither.DitherMatrixHeight), dither.TemporalDitherLength,
                                      dither.TemporalDitherMSB);
    }
    gdImagePtr Write(const std::vector<uint32_t>& picture, unsigned width, unsigned height, unsigned frame = 0) {
        return MakeDitheredImage(picture.data(), frame, width, height, palette, matrices, dither, output, transform, plans);
    }
};

// The colour word of image pixel (x, y), whatever the image kind.
uint32_t WordAt(gdImagePtr image, int x, int y) {
    const int c = gdImageGetPixel(image, x, y);
    if (gdImageTrueColor(image)) return static_cast<uint32_t>(c);
    return static_cast<uint32_t>(gdImageAlpha(image, c)) << 24 | static_cast<uint32_t>(gdImageRed(image, c)) << 16 |
           static_cast<uint32_t>(gdImageGreen(image, c)) << 8 | static_cast<uint32_t>(gdImageBlue(image, c));
}

TEST(DitheredWriter, PaletteImageUpTo256ColoursTruecolourAbove) {
    for (unsigned n : {2u, 255u, 256u, 257u}) {
        std::vector<uint32_t> words;
        for (unsigned i = 0; i < n; ++i) words.push_back(i * 0x00FF01u);  // distinct opaque colours
        Fixture s(words, 1, 1);
        gdImagePtr image = s.Write(words, n, 1);
        ASSERT_NE(image, nullptr);
        if (n <= 256) {
            EXPECT_FALSE(gdImageTrueColor(image)) << n;
            // The extra transparent entry only where the table has room.
            EXPECT_EQ(gdImageColorsTotal(image), static_cast<int>(n < 256 ? n + 1 : 256)) << n;
            EXPECT_EQ(gdImageGetTransparent(image), n < 256 ? static_cast<int>(n) : -1) << n;
        } else {
            EXPECT_TRUE(gdImageTrueColor(image));
        }
        // Every pixel of a palette colour keeps exactly that colour.
        for (unsigned x = 0; x < n; ++x) ASSERT_EQ(WordAt(image, static_cast<int>(x), 0), words[x]) << n << " " << x;
        gdImageDestroy(image);
    }
}

TEST(DitheredWriter, OnlyFullyTransparentPixelsAreTransparent) {
    // Black is a palette colour and also what holes would be dithered to;
    // opaque black must stay opaque, holes and alpha 127 take the extra
    // entry, and a half-transparent pixel is dithered like any colour.
    Fixture s({Black, White, 0x40FFFFFF}, 1, 1);
    const std::vector<uint32_t> picture = {Black, NoPixel, 0x7F000000, White, 0x7F123456, 0x40FFFFFF, Black, Black};
    gdImagePtr image = s.Write(picture, 4, 2);
    ASSERT_FALSE(gdImageTrueColor(image));
    const int transparent = gdImageGetTransparent(image);
    ASSERT_EQ(transparent, 3);
    const int expected[] = {0, 3, 3, 1, 3, 2, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gdImageGetPixel(image, i % 4, i / 4), expected[i]) << i;
    gdImageDestroy(image);

    // With all 256 entries used there is no free entry: the index of the
    // last pixel with any transparency is the transparent colour.
    std::vector<uint32_t> words;
    for (unsigned i = 0; i < 255; ++i) words.push_back(i * 0x010101u);
    words.push_back(0x7F000000);
    Fixture full(words, 1, 1);
    std::vector<uint32_t> holes = {0x000000, 0x7F000000, 0x101010, NoPixel};
    image = full.Write(holes, 2, 2);
    ASSERT_FALSE(gdImageTrueColor(image));
    EXPECT_EQ(gdImageColorsTotal(image), 256);
    EXPECT_EQ(gdImageGetTransparent(image), gdImageGetPixel(image, 1, 1));
    EXPECT_EQ(WordAt(image, 1, 1), 0x7F000000u);
    gdImageDestroy(image);
}

// Above 256 colours the image is truecolour and has no transparent entry:
// fully transparent pixels are written as they are, with and without error
// diffusion, and pass the error they were given on.
TEST(DitheredWriter, TruecolourKeepsFullyTransparentPixels) {
    std::vector<uint32_t> words;
    for (unsigned i = 0; i < 300; ++i) words.push_back(i * 0x00FF01u);
    for (ErrorDiffusion kernel : {ErrorDiffusion::None, ErrorDiffusion::FloydSteinberg}) {
        Fixture s(words, 1, 1);
        s.dither.ErrorDiffusionMethod = kernel;
        const std::vector<uint32_t> picture = {words[5], NoPixel, 0x7F123456, 0x40FFFFFF, words[7], words[9]};
        gdImagePtr image = s.Write(picture, 3, 2);
        ASSERT_TRUE(gdImageTrueColor(image));
        EXPECT_EQ(WordAt(image, 0, 0), words[5]);
        EXPECT_EQ(WordAt(image, 1, 0), TransparentBlack);
        EXPECT_EQ(WordAt(image, 2, 0), TransparentBlack);
        EXPECT_LT(WordAt(image, 0, 1) >> 24, 127u);  // half transparent: dithered to an opaque colour
        if (kernel == ErrorDiffusion::None) {
            EXPECT_EQ(WordAt(image, 1, 1), words[7]);
        }
        gdImageDestroy(image);
    }
}

// Margins look as on a truecolour picture, opaque black, whether or not the
// palette has black and whatever its index 0 is.
TEST(DitheredWriter, MarginsOfAPaletteImageAreOpaqueBlack) {
    const uint32_t Green = 0x00FF00, Red = 0xFF0000;
    struct Case {
        std::vector<uint32_t> palette;
        uint32_t margin;  // the colour the margins show
    };
    std::vector<uint32_t> full;  // 256 colours, the darkest a dark blue
    for (unsigned i = 0; i < 256; ++i) full.push_back(0x000010u + i * 0x010100u);
    const Case cases[] = {
        {{Green, Red}, Black},                 // a new entry
        {{Green, Black, Red}, Black},          // the palette's own
        {full, 0x000010},                      // no room: the nearest colour
    };
    for (const Case& c : cases) {
        for (ErrorDiffusion kernel : {ErrorDiffusion::None, ErrorDiffusion::FloydSteinberg}) {
            Fixture s(c.palette, 1, 1);
            s.dither.ErrorDiffusionMethod = kernel;
            s.output.Padding = {2, 1, 1, 3};
            // (With a full table a hole would make its nearest colour the
            // transparent one, and that is the margins' colour here.)
            const bool room = c.palette.size() < 256;
            gdImagePtr image = s.Write({Red, room ? NoPixel : Green, Green, Red}, 2, 2);
            ASSERT_FALSE(gdImageTrueColor(image));
            ASSERT_EQ(gdImageSX(image), 6);
            ASSERT_EQ(gdImageSY(image), 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x) {
                    const bool inside = x >= 1 && x < 3 && y >= 2 && y < 4;
                    if (!inside) {
                        EXPECT_EQ(WordAt(image, x, y), c.margin) << x << "," << y;
                    }
                }
            if (room) {  // the picture itself as without margins
                EXPECT_EQ(WordAt(image, 1, 2), Red);
                EXPECT_EQ(gdImageGetPixel(image, 2, 2), gdImageGetTransparent(image));
            }
            gdImageDestroy(image);
        }
    }
}

// Nothing was counted when every pixel is uncovered: the image is wholly
// transparent (margins still black).
TEST(DitheredWriter, AnEmptyPaletteGivesATransparentImage) {
    Fixture s({});
    s.output.Padding = {0, 0, 1, 0};
    gdImagePtr image = s.Write({NoPixel, NoPixel, NoPixel, NoPixel}, 2, 2);
    ASSERT_NE(image, nullptr);
    ASSERT_FALSE(gdImageTrueColor(image));
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(WordAt(image, 0, y), Black);
        for (int x = 1; x < 3; ++x) EXPECT_EQ(gdImageGetPixel(image, x, y), gdImageGetTransparent(image));
    }
    gdImageDestroy(image);
}

TEST(DitheredWriter, ThresholdValueSelectsThePlanEntry) {
    // With --ditherror 0 a mid grey has the plan 16 whites, 16 blacks; on
    // the 8x8 matrix the pixel of threshold value v takes entry v / 2, so
    // exactly the positions below 32 are white, on every row pair and thread.
    Fixture s({Black, White});
    s.dither.DitherErrorFactor = 0;
    const unsigned w = 37, h = 21;
    std::vector<uint32_t> grey(w * h, 0x808080);
    s.output.Padding = {1, 2, 3, 4};
    gdImagePtr image = s.Write(grey, w, h);
    ASSERT_EQ(gdImageSX(image), static_cast<int>(w + 7));
    ASSERT_EQ(gdImageSY(image), static_cast<int>(h + 3));
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const bool white = s.matrices.matrix[(x % 8) + 8 * (y % 8)] < 32;
            ASSERT_EQ(WordAt(image, static_cast<int>(x + 3), static_cast<int>(y + 1)), white ? White : Black)
                << x << "," << y;
        }
    // Margins are opaque black, here the palette's own black.
    EXPECT_EQ(gdImageGetPixel(image, 0, 0), 0);
    gdImageDestroy(image);
}

TEST(DitheredWriter, ErrorDiffusionKeepsTheLocalAverage) {
    // A quarter grey from black and white with nearest-colour Floyd-Steinberg
    // (1x1 matrix, one colour per plan): about a quarter of the pixels white;
    // the top-left pixel is its own colour's nearest (black). Atkinson keeps
    // less of each error and so whitens fewer pixels.
    const unsigned w = 64, h = 64;
    std::vector<uint32_t> grey(w * h, 0x404040);
    auto whiteShare = [&](ErrorDiffusion kernel, uint32_t* topLeft) {
        Fixture s({Black, White}, 1, 1);
        s.dither.ErrorDiffusionMethod = kernel;
        gdImagePtr image = s.Write(grey, w, h);
        unsigned whites = 0;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) whites += WordAt(image, static_cast<int>(x), static_cast<int>(y)) == White;
        *topLeft = WordAt(image, 0, 0);
        gdImageDestroy(image);
        return static_cast<double>(whites) / (w * h);
    };
    uint32_t topLeft = 1;
    const double fs = whiteShare(ErrorDiffusion::FloydSteinberg, &topLeft);
    EXPECT_EQ(topLeft, Black);
    EXPECT_NEAR(fs, 64.0 / 255, 0.02);
    const double atkinson = whiteShare(ErrorDiffusion::Atkinson, &topLeft);
    EXPECT_LT(atkinson, fs);
    EXPECT_GT(atkinson, 0.1);
    // Without diffusion every pixel is black.
    EXPECT_EQ(whiteShare(ErrorDiffusion::None, &topLeft), 0.0);

    // Diffusion after a positional method: still the quarter on average.
    Fixture s({Black, White}, 4, 16);
    s.dither.ErrorDiffusionMethod = ErrorDiffusion::Sierra2_4A;
    s.dither.DitherMethod = DitherMethod::Vantor2;
    s.Rebuild({{Black, 1}, {White, 1}});
    gdImagePtr image = s.Write(grey, w, h);
    unsigned whites = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) whites += WordAt(image, static_cast<int>(x), static_cast<int>(y)) == White;
    EXPECT_NEAR(static_cast<double>(whites) / (w * h), 64.0 / 255, 0.02);
    gdImageDestroy(image);
}

TEST(DitheredWriter, TransformedVariantsDitherTheTransformedColour) {
    // The formula inverts red: black becomes 0xFF0000, which the palette
    // holds; with and without diffusion the pixel is that colour.
    TransformSettings t;
    t.TransformRed = "255-r";
    ColourTransform transform;
    transform.Setup(t);
    ASSERT_TRUE(transform.Active());
    TransformCache cache(transform);
    for (ErrorDiffusion kernel : {ErrorDiffusion::None, ErrorDiffusion::Burkes}) {
        Fixture s({0x000000, 0xFF0000, 0x00FFFF}, 1, 1);
        s.dither.ErrorDiffusionMethod = kernel;
        s.transform = &cache;
        const std::vector<uint32_t> picture = {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF};
        gdImagePtr image = s.Write(picture, 2, 2);
        EXPECT_EQ(WordAt(image, 0, 0), 0xFF0000u);
        EXPECT_EQ(WordAt(image, 1, 0), 0x00FFFFu);
        gdImageDestroy(image);
    }
}

TEST(DitheredWriter, PlansOfAnEarlierPaletteAreNotReused) {
    // Same colour, new palette: the writer must not take the cached plan
    // of the previous palette's indices.
    Fixture s({Black, White}, 1, 1);
    const std::vector<uint32_t> picture(4, 0xF0F0F0);
    gdImagePtr image = s.Write(picture, 2, 2);
    EXPECT_EQ(WordAt(image, 0, 0), White);
    gdImageDestroy(image);
    s.Rebuild({{0xE0E0E0, 1}, {0x202020, 1}, {0xF0F0F0, 1}});
    image = s.Write(picture, 2, 2);
    EXPECT_EQ(WordAt(image, 1, 1), 0xF0F0F0u);
    gdImageDestroy(image);
}

TEST(DitheredWriter, SharedPlansGiveEveryPixelItsOwnColoursPlan) {
    // A picture of many colours, some repeated far apart, dithered on one
    // thread and on four, first with an empty cache and then with every plan
    // cached: each pixel is the entry of its colour's own plan (made on the
    // spot) that its threshold value selects, at 8x8 and with a temporal
    // third dimension.
    const unsigned w = 45, h = 33;
    std::vector<uint32_t> picture(w * h);
    for (unsigned i = 0; i < w * h; ++i)
        picture[i] = ((i * 37u) % 251u) << 16 | ((i * 11u) % 241u) << 8 | ((i / 7u) * 13u % 256u);
    picture[3] = NoPixel;
    picture[w * h - 1] = 0x7F123456;
    const int saved = omp_get_max_threads();
    for (unsigned temporal : {1u, 3u}) {
        Fixture s({Black, White, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFF00, 0x602040});
        s.dither.TemporalDitherLength = temporal;
        s.Rebuild({{Black, 1}, {White, 1}, {0xFF0000, 1}, {0x00FF00, 1}, {0x0000FF, 1}, {0x808080, 1},
                   {0xFFFF00, 1}, {0x602040, 1}});
        for (int threads : {1, 4, 4}) {  // the second four-thread write finds every plan cached
            omp_set_num_threads(threads);
            const unsigned frame = 2;
            gdImagePtr image = s.Write(picture, w, h, frame);
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x) {
                    const uint32_t word = picture[y * w + x];
                    if (word == NoPixel || (word >> 24) >= 127) {
                        ASSERT_EQ(gdImageGetPixel(image, static_cast<int>(x), static_cast<int>(y)), 8);
                        continue;
                    }
                    const MixingPlan plan = MakeMixingPlan(MakeColorInfo(word, {}), s.palette, s.dither);
                    const unsigned v = s.matrices.ThresholdValue(x, y, frame);
                    const uint32_t want = plan[static_cast<size_t>(v) * plan.size() / s.matrices.Range()];
                    ASSERT_EQ(gdImageGetPixel(image, static_cast<int>(x), static_cast<int>(y)), static_cast<int>(want))
                        << x << "," << y << " threads " << threads << " temporal " << temporal;
                }
            gdImageDestroy(image);
        }
    }
    omp_set_num_threads(saved);
}

}  // namespace
