// GIF palettes: pictures of few colours survive a GIF round trip exactly,
// richer ones are reduced to at most 256 entries; in both, holes (alpha 127)
// come back transparent and nothing opaque does.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gd.h>

#include "output/gif_palette.h"

namespace {

constexpr uint32_t kHole = 0x7F000000u;

struct Decoded {
    int width = 0, height = 0, colours = 0, transparent = -1;
    std::vector<uint32_t> words;
};

gdImagePtr TrueColorImage(const std::vector<uint32_t>& words, int width, int height) {
    gdImagePtr im = gdImageCreateTrueColor(width, height);
    gdImageAlphaBlending(im, 0);
    gdImageSaveAlpha(im, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) gdImageSetPixel(im, x, y, static_cast<int>(words[y * width + x]));
    return im;
}

// Source words -> ToGifPaletteImage -> GIF bytes -> decoded words.
Decoded GifRoundTrip(const std::vector<uint32_t>& words, int width, int height) {
    gdImagePtr palette = ToGifPaletteImage(TrueColorImage(words, width, height));
    Decoded d;
    if (!palette) return d;
    EXPECT_FALSE(gdImageTrueColor(palette));
    int size = 0;
    void* gif = gdImageGifPtr(palette, &size);
    gdImageDestroy(palette);
    if (!gif) return d;
    gdImagePtr im = gdImageCreateFromGifPtr(size, gif);
    gdFree(gif);
    if (!im) return d;
    d.width = gdImageSX(im);
    d.height = gdImageSY(im);
    d.colours = gdImageColorsTotal(im);
    d.transparent = gdImageGetTransparent(im);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) d.words.push_back(static_cast<uint32_t>(gdImageGetTrueColorPixel(im, x, y)));
    gdImageDestroy(im);
    return d;
}

bool IsHole(uint32_t w) { return (w >> 24) == 127; }

// Every hole transparent, every other pixel opaque; `exact` also demands the
// source RGB, otherwise each channel within `tolerance`.
void ExpectFaithful(const std::vector<uint32_t>& src, const Decoded& d, int width, int height, bool exact,
                    int tolerance = 0) {
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    ASSERT_EQ(d.words.size(), src.size());
    int wrongAlpha = 0, wrongColour = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        const uint32_t s = src[i], g = d.words[i];
        if (IsHole(s)) {
            wrongAlpha += !IsHole(g);
            continue;
        }
        wrongAlpha += (g >> 24) != 0;
        if (exact) {
            wrongColour += (g & 0xFFFFFF) != (s & 0xFFFFFF);
        } else {
            for (int shift : {0, 8, 16})
                wrongColour += std::abs(static_cast<int>((g >> shift) & 0xFF) - static_cast<int>((s >> shift) & 0xFF)) >
                               tolerance;
        }
    }
    EXPECT_EQ(wrongAlpha, 0);
    EXPECT_EQ(wrongColour, 0);
}

struct Case {
    const char* name;
    int width, height;
    std::function<uint32_t(int x, int y)> pixel;
};

}  // namespace

// Up to 256 colours (all holes counting as one): the palette is exact.
TEST(GifPalette, FewColoursAreKeptExactlyAndHolesStayTransparent) {
    const Case cases[] = {
        // The eight colours that gd's reduction shifts (red 255, blue 0..210), with
        // holes of two different colour bits and opaque black, which must not be
        // taken for a hole.
        {"eight colours with holes", 16, 12,
         [](int x, int y) -> uint32_t {
             if ((x + y) % 7 == 0) return kHole;
             if ((x + y) % 7 == 3) return 0x7F123456u;
             if (x == 15) return 0x000000u;
             return 0xFF0000u | static_cast<uint32_t>((x % 8) * 30);
         }},
        // Partial alpha is written as the opaque colour.
        {"semi-transparent pixels", 8, 8,
         [](int x, int y) -> uint32_t {
             return y < 4 ? (static_cast<uint32_t>(x * 15) << 24) | 0x204060u : (y == 7 ? kHole : 0x00FF00u);
         }},
        // 255 colours plus holes: 256 entries, still exact.
        {"255 colours and holes", 32, 16,
         [](int x, int y) -> uint32_t {
             int i = y * 32 + x;
             return i >= 255 ? kHole : static_cast<uint32_t>(i << 16 | (255 - i) << 8 | (i * 7 & 0xFF));
         }},
        // 256 opaque colours, no hole.
        {"256 opaque colours", 16, 16,
         [](int x, int y) -> uint32_t { return static_cast<uint32_t>((x * 16 + y) << 8) | 7u; }},
        {"only holes", 5, 3, [](int x, int) -> uint32_t { return kHole | static_cast<uint32_t>(x); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> src;
        std::set<uint32_t> keys;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                src.push_back(c.pixel(x, y));
                keys.insert(IsHole(src.back()) ? kHole : src.back() & 0xFFFFFF);
            }
        ASSERT_LE(keys.size(), 256u);  // the case really is one for the exact palette
        Decoded d = GifRoundTrip(src, c.width, c.height);
        ExpectFaithful(src, d, c.width, c.height, /*exact=*/true);
        EXPECT_EQ(d.transparent >= 0, keys.count(kHole) == 1);
    }
}

// More than 256 colours: gd reduces, holes keep their own transparent entry.
TEST(GifPalette, ManyColoursAreReducedWithHolesKept) {
    const Case cases[] = {
        // A smooth field of 4096 colours with square holes and opaque black spots.
        {"gradient with holes", 64, 64,
         [](int x, int y) -> uint32_t {
             if ((x / 8 + y / 8) % 5 == 0) return kHole | static_cast<uint32_t>(x * 4);
             if (x % 16 == 9 && y % 16 == 9) return 0x000000u;
             if (x % 16 == 11 && y % 16 == 3) return 0x40FFFFFFu;  // semi-transparent white
             return static_cast<uint32_t>((x * 4) << 16 | (y * 4) << 8 | ((x + y) * 2));
         }},
        // One colour too many for the exact palette once the holes take an entry.
        {"256 colours and holes", 32, 9,
         [](int x, int y) -> uint32_t {
             int i = y * 32 + x;
             return i >= 256 ? kHole : static_cast<uint32_t>(i) * 0x000101u;
         }},
        {"gradient without holes", 64, 64,
         [](int x, int y) -> uint32_t { return static_cast<uint32_t>((x * 4) << 16 | (y * 4) << 8 | 128); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> src;
        std::set<uint32_t> keys;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                src.push_back(c.pixel(x, y));
                keys.insert(IsHole(src.back()) ? kHole : src.back() & 0xFFFFFF);
            }
        ASSERT_GT(keys.size(), 256u);
        Decoded d = GifRoundTrip(src, c.width, c.height);
        EXPECT_LE(d.colours, 256);
        ExpectFaithful(src, d, c.width, c.height, /*exact=*/false, /*tolerance=*/24);
        EXPECT_EQ(d.transparent >= 0, keys.count(kHole) == 1);
    }
}

TEST(GifPalette, APaletteImageIsReturnedAsItIs) {
    gdImagePtr im = gdImageCreate(4, 4);
    gdImageColorAllocate(im, 1, 2, 3);
    EXPECT_EQ(ToGifPaletteImage(im), im);
    gdImageDestroy(im);
}
