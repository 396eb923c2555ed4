// The PNG encoder against gd's own PNG writer: both files, decoded by gd,
// give the same pixel words, for truecolour images over the whole alpha
// range and for palette images of every bit depth, with unused entries,
// translucent entries and a transparent index.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gd.h>
#include <zlib.h>

#include "output/png_encoder.h"

namespace {

// Compares the files EncodePng writes with those of gd's own writer. ThroughEncoder and ThroughGd
// take the two routes, and both end in Decode, so whatever gd's reader does to a pixel happens to
// both sides alike before ExpectSamePixels compares them. The helpers only borrow the image; each
// test makes it and destroys it. Some tests also look at the encoder alone: the exact words it
// keeps, its refusal of an empty palette and the filter bytes inside the compressed data.
struct Decoded {
    bool ok = false;
    bool trueColor = false;
    int width = 0, height = 0;
    std::vector<uint32_t> words;
};

Decoded Decode(const void* data, int size) {
    Decoded d;
    // gd gives null for data it cannot read; ok then stays false and the caller's assertion
    // reports it. The cast is needed because gd takes a non-const pointer.
    gdImagePtr im = gdImageCreateFromPngPtr(size, const_cast<void*>(data));
    if (!im) return d;
    d.ok = true;
    d.trueColor = gdImageTrueColor(im);
    d.width = gdImageSX(im);
    d.height = gdImageSY(im);
    // Asking for the truecolour pixel resolves palette indices to colour words, so a palette that
    // was reordered still compares equal. Words go row by row: word i is pixel (i % width, i /
    // width).
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) d.words.push_back(static_cast<uint32_t>(gdImageGetTrueColorPixel(im, x, y)));
    gdImageDestroy(im);
    return d;
}

Decoded ThroughEncoder(gdImagePtr im) {
    std::vector<unsigned char> png;
    // A refusal to encode looks the same as an unreadable file: ok is false.
    if (!EncodePng(*im, png)) return {};
    return Decode(png.data(), static_cast<int>(png.size()));
}

Decoded ThroughGd(gdImagePtr im) {
    int size = 0;
    // gd allocates this buffer, so gdFree must release it, after Decode has copied the pixels out.
    // The 1 is a compression level and cannot change any pixel.
    void* data = gdImagePngPtrEx(im, &size, 1);
    Decoded d = data ? Decode(data, size) : Decoded{};
    gdFree(data);
    return d;
}

void ExpectSamePixels(gdImagePtr im) {
    const Decoded ours = ThroughEncoder(im), theirs = ThroughGd(im);
    // Both decodes must have succeeded first, since two failed ones would be equally empty and
    // pass every comparison below.
    ASSERT_TRUE(theirs.ok);
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(ours.trueColor, theirs.trueColor);
    EXPECT_EQ(ours.width, theirs.width);
    EXPECT_EQ(ours.height, theirs.height);
    // Fatal on a mismatch, because the loop indexes both vectors up to the length of ours.
    ASSERT_EQ(ours.words.size(), theirs.words.size());
    for (size_t i = 0; i < ours.words.size(); ++i)
        ASSERT_EQ(ours.words[i], theirs.words[i]) << "pixel " << i % ours.width << "," << i / ours.width;
}

TEST(PngEncoder, TrueColourKeepsEveryWordOverTheWholeAlphaRange) {
    // Every alpha 0..127 beside colours with all channel bits in play; an odd
    // width so no row is a multiple of a word.
    const int width = 37, height = 11;
    gdImagePtr im = gdImageCreateTrueColor(width, height);
    // With blending on, gdImageSetPixel would mix a translucent word into the background; off, it
    // stores the word as given.
    gdImageAlphaBlending(im, 0);
    gdImageSaveAlpha(im, 1);
    std::vector<uint32_t> words;
    uint32_t seed = 12345;
    for (int i = 0; i < width * height; ++i) {
        // The product wraps modulo 2^32, and the fixed seed gives the same picture on every run.
        seed = seed * 1664525u + 1013904223u;
        // The 37 * 11 = 407 pixels run through the 128 alphas three times and start a fourth
        // round.
        const uint32_t alpha = static_cast<uint32_t>(i % 128);
        words.push_back((alpha << 24) | (seed >> 8));
        gdImageSetPixel(im, i % width, i / width, static_cast<int>(words.back()));
    }
    const Decoded ours = ThroughEncoder(im);
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ours.trueColor);
    // Checked against the words painted and not only against gd's file, so a loss that both
    // writers shared would still show.
    EXPECT_EQ(ours.words, words);
    ExpectSamePixels(im);
    gdImageDestroy(im);
}

TEST(PngEncoder, TrueColourWithoutSavedAlphaIsOpaqueAsGdWritesIt) {
    gdImagePtr im = gdImageCreateTrueColor(5, 4);
    gdImageAlphaBlending(im, 0);
    // The alphas run from 0 to 19 * 6 = 114, within gd's range, and the colours stay below the
    // alpha byte.
    for (int i = 0; i < 20; ++i) gdImageSetPixel(im, i % 5, i / 5, static_cast<int>((uint32_t(i * 6) << 24) | (0x10203u * i)));
    ExpectSamePixels(im);
    gdImageDestroy(im);
}

struct PaletteCase {
    // Ends up in the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int colours;        // entries allocated
    int freed;          // every freed-th entry deallocated again (0: none)
    int translucentEvery;  // every n-th entry gets alpha 1..127 (0: none)
    int transparent;    // transparent index, -1 none
};

class PaletteImages : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteImages, DecodeToTheSameWordsAsGdsFile) {
    const PaletteCase& c = GetParam();
    const int width = 19, height = 13;
    gdImagePtr im = gdImageCreate(width, height);
    gdImageSaveAlpha(im, 1);
    // The factors are odd, so for up to 256 entries no two get the same value in any channel, and
    // a mixed-up index shows as a wrong colour.
    for (int i = 0; i < c.colours; ++i) {
        const int alpha = c.translucentEvery && i % c.translucentEvery == 1 ? 1 + (i * 37) % 127 : 0;
        gdImageColorAllocateAlpha(im, (i * 53) & 255, (i * 97) & 255, (i * 29) & 255, alpha);
    }
    // Starts at entry 1, so entry 0 stays in use and the list below is never empty. With 20
    // colours and a step of 2, ten entries remain, which fit 4 bits.
    if (c.freed)
        for (int i = 1; i < c.colours; i += c.freed) gdImageColorDeallocate(im, i);
    if (c.transparent >= 0) gdImageColorTransparent(im, c.transparent);
    // Paint only entries still in use, in an order that touches each.
    std::vector<int> used;
    for (int i = 0; i < c.colours; ++i)
        if (!im->open[i]) used.push_back(i);
    // A step of 7 reaches all n entries within n pixels as long as n is not a multiple of 7: with
    // ten left the order is 0, 7, 4, 1, 8 and so on.
    for (int p = 0; p < width * height; ++p) im->pixels[p / width][p % width] = static_cast<unsigned char>(used[(p * 7) % used.size()]);
    ExpectSamePixels(im);
    gdImageDestroy(im);
}

// The counts 3, 5 and 17 are each one more than 1, 2 and 4 bits can index, so each needs the next
// depth.
INSTANTIATE_TEST_SUITE_P(
    BitDepthsAndLayouts, PaletteImages,
    ::testing::Values(PaletteCase{"one_colour", 1, 0, 0, -1}, PaletteCase{"two_colours_1bit", 2, 0, 0, -1},
                      PaletteCase{"three_colours_2bit", 3, 0, 0, 1}, PaletteCase{"five_colours_4bit", 5, 0, 0, -1},
                      PaletteCase{"seventeen_colours_8bit", 17, 0, 3, -1},
                      PaletteCase{"full_palette_translucent", 256, 0, 5, 200},
                      PaletteCase{"freed_entries_remapped", 40, 3, 0, -1},
                      PaletteCase{"freed_and_translucent", 40, 4, 2, 6},
                      PaletteCase{"freed_down_to_4bit", 20, 2, 0, 4}),
    [](const ::testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });

TEST(PngEncoder, PaletteImageWithoutColoursIsNotEncoded) {
    gdImagePtr im = gdImageCreate(4, 4);
    // Filled beforehand to show that a refusal leaves the caller's buffer as it was.
    std::vector<unsigned char> png{1, 2, 3};
    EXPECT_FALSE(EncodePng(*im, png));
    EXPECT_EQ(png, (std::vector<unsigned char>{1, 2, 3}));
    gdImageDestroy(im);
}

TEST(PngEncoder, WritesUnfilteredRows) {
    // Every row's filter byte is 0: inflate the image data and look.
    const int width = 64, height = 8;
    gdImagePtr im = gdImageCreateTrueColor(width, height);
    gdImageSaveAlpha(im, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) gdImageSetPixel(im, x, y, x * 0x010305 + y * 0x070000);
    std::vector<unsigned char> png;
    ASSERT_TRUE(EncodePng(*im, png));
    gdImageDestroy(im);
    // Collect the IDAT chunks.
    std::vector<unsigned char> idat;
    // Chunks follow the 8-byte signature: a big-endian length, a four-letter type, the data and a
    // checksum. The data of all IDAT chunks form one zlib stream, so they are joined before
    // inflating.
    for (size_t p = 8; p + 8 <= png.size();) {
        const uint32_t length = uint32_t(png[p]) << 24 | uint32_t(png[p + 1]) << 16 | uint32_t(png[p + 2]) << 8 | png[p + 3];
        if (std::string(reinterpret_cast<const char*>(&png[p + 4]), 4) == "IDAT")
            idat.insert(idat.end(), png.begin() + p + 8, png.begin() + p + 8 + length);
        // Twelve bytes surround the data: length, type and checksum, four each.
        p += 12 + length;
    }
    // Each row is one filter byte and four bytes a pixel, since alpha is saved: 8 * 257 = 2056
    // bytes.
    std::vector<unsigned char> raw(static_cast<size_t>(height) * (1 + width * 4));
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), idat.size()), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    for (int y = 0; y < height; ++y) EXPECT_EQ(raw[static_cast<size_t>(y) * (1 + width * 4)], 0) << "row " << y;
}

}  // namespace
