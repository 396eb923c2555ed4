// Animated GIF frames as a viewer shows them: each case is a small file made
// with giflib and the screen expected after each of its images, drawn as
// text ('.' where nothing is drawn). Damaged files give the frames before
// the damage and then say why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decode/gif_animation.h"
#include "decode/gif_check.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::GifBytes;
using testsupport::GifImage;

// Global table: index 0 red, 1 green, 2 blue, 3 white.
const std::vector<uint32_t> kGlobal = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};

// Builds small GIF files in memory from letters, decodes them and turns every resulting screen
// back into letters, so the expected pictures can be read in the source. Image and GifBytes make
// the input, DecodeAll opens it and advances until no frame is left, and Drawn reverses WordOf
// pixel by pixel. A pixel nothing was drawn on has a word of its own, 0x7F000000, which keeps it
// apart from black.
uint32_t WordOf(char c) {
    switch (c) {
    case 'r': return 0xFF0000u;
    case 'g': return 0x00FF00u;
    case 'b': return 0x0000FFu;
    case 'w': return 0xFFFFFFu;
    case 'y': return 0xFFFF00u;
    case 'k': return 0x000000u;
    default: return 0x7F000000u;  // '.'
    }
}

// An image of the global table's indices given as letters r g b w.
GifImage Image(unsigned left, unsigned top, unsigned width, const std::string& rows, int disposal = 0,
               int transparent = -1) {
    GifImage image;
    image.left = left;
    image.top = top;
    image.width = width;
    // The length of rows should be a multiple of width: "rrrrrrrr" at width 4 gives 2 rows, while
    // a remainder would be dropped from the height but still be added to the indices.
    image.height = static_cast<unsigned>(rows.size()) / width;
    // Only r, g, b and w have an index here. For another letter find returns npos, which the cast
    // turns into 255, far outside the four-colour table.
    for (char c : rows) image.indices.push_back(static_cast<uint8_t>(std::string("rgbw").find(c)));
    image.disposal = disposal;
    image.transparent = transparent;
    return image;
}

std::string Drawn(const uint32_t* words, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // Stays '?' for a word that no letter stands for, so an unexpected colour shows up as a
        // mismatch in the compared text.
        char c = '?';
        for (char letter : std::string("rgbwyk."))
            if (WordOf(letter) == words[i]) c = letter;
        text += c;
    }
    return text;
}

// Screens are kept as text because the animation that owns the pixels is gone once DecodeAll
// returns.
struct Decoded {
    std::vector<std::string> screens;
    bool opened = false;
    StreamDamage damage;
};

Decoded DecodeAll(const std::string& bytes) {
    Decoded result;
    // The stream reads straight from the string's memory, so bytes has to outlive it; the mode is
    // read-only, so nothing is written through the cast pointer.
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    GifAnimation animation;
    result.opened = animation.Open(file, result.damage);
    if (result.opened) {
        // Advance returns false at the regular end as well as at damage; only the reason left in
        // result.damage tells the two apart.
        while (animation.Advance(result.damage))
            result.screens.push_back(
                Drawn(animation.screen(), static_cast<size_t>(animation.width()) * animation.height()));
    }
    std::fclose(file);
    return result;
}

// On a 4 by 2 screen the string "rrrrrggr" means the row rrrr above the row rggr.
struct Case {
    const char* name;
    unsigned width, height;
    std::vector<GifImage> images;
    std::vector<std::string> screens;  // after each image, rows run together
};

TEST(GifAnimation, ImagesAreDrawnOnTheScreenAsAViewerShowsThem) {
    // The pixels are written with the global letters r and g, which here only mean indices 0 and
    // 1; through the local table they must come out as y and k.
    GifImage local = Image(0, 0, 2, "rg");
    local.localColours = {0xFFFF00u, 0x000000u};  // index 0 yellow, 1 black
    // Ten rows are enough for each of the four GIF interlace passes to hold at least one: 0 and 8,
    // then 4, then 2 and 6, then the odd rows.
    GifImage interlaced = Image(0, 0, 1, "rgbwrgbwrg");
    interlaced.interlaced = true;
    // The fifth argument of Image is the disposal, which takes effect just before the next image
    // is drawn, so a screen still shows its own image. In the "previous" case gg is undone before
    // b is drawn, giving rrrrrrrb, and b is undone before w, giving rwrrrrrr.
    const std::vector<Case> cases = {
        {"disposal none keeps each image under the next", 4, 2,
         {Image(0, 0, 4, "rrrrrrrr"), Image(1, 1, 2, "gg"), Image(0, 0, 1, "b")},
         {"rrrrrrrr", "rrrrrggr", "brrrrggr"}},
        {"disposal background clears the image's area to nothing", 4, 2,
         {Image(0, 0, 2, "rrrr", 2), Image(2, 0, 2, "gg", 2), Image(3, 1, 1, "b")},
         {"rr..rr..", "..gg....", ".......b"}},
        {"disposal previous restores what was under the image", 4, 2,
         {Image(0, 0, 4, "rrrrrrrr", 1), Image(0, 0, 2, "gg", 3), Image(3, 1, 1, "b", 3), Image(1, 0, 1, "w")},
         {"rrrrrrrr", "ggrrrrrr", "rrrrrrrb", "rwrrrrrr"}},
        {"the transparent index leaves what is beneath", 4, 2,
         {Image(0, 0, 4, "rrrrbbbb", 0), Image(0, 0, 4, "gwgwwwgg", 0, 3)},
         {"rrrrbbbb", "grgrbbgg"}},
        {"an image with nothing beneath its transparent pixels shows nothing there", 3, 1,
         {Image(0, 0, 3, "bwb", 0, 3), Image(1, 0, 1, "g")},
         {"b.b", "bgb"}},
        {"a local table is used for its image only", 2, 1,
         {Image(0, 0, 2, "gg"), local, Image(1, 0, 1, "b")},
         {"gg", "yk", "yb"}},
        {"images at offsets, clipped to the screen", 3, 2,
         {Image(2, 1, 2, "bbbb"), Image(1, 0, 1, "rr")},
         {".....b", ".r..rb"}},
        {"an image wholly off the screen changes nothing, nor does its disposal", 2, 1,
         {Image(0, 0, 2, "rg"), Image(5, 0, 1, "b", 3), Image(0, 0, 1, "w", 2), Image(1, 0, 1, "b")},
         {"rg", "rg", "wg", ".b"}},
        {"an interlaced image's rows land where they belong", 1, 10,
         {interlaced, Image(0, 9, 1, "w")},
         {"rgbwrgbwrg", "rgbwrgbwrw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = DecodeAll(GifBytes(c.width, c.height, kGlobal, c.images));
        ASSERT_TRUE(decoded.opened) << decoded.damage.reason;
        EXPECT_EQ(decoded.damage.reason, "");
        EXPECT_EQ(decoded.screens, c.screens);
    }
}

TEST(GifAnimation, DamageEndsTheFramesWithAReasonAndALostTrailerDoesNot) {
    const std::string whole = GifBytes(4, 2, kGlobal,
                                       {Image(0, 0, 4, "rrrrrrrr"), Image(0, 0, 4, "gggggggg"),
                                        Image(0, 0, 4, "bwbwbwbw")});
    const Decoded all = DecodeAll(whole);
    ASSERT_EQ(all.screens.size(), 3u);

    // Without its trailer every image is still whole.
    const Decoded noTrailer = DecodeAll(whole.substr(0, whole.size() - 1));
    EXPECT_EQ(noTrailer.screens, all.screens);
    EXPECT_EQ(noTrailer.damage.reason, "");

    // Cut inside the last image's data: the two before it, then the reason.
    for (size_t cut : {3u, 4u, 6u}) {
        // One byte of each cut is the trailer and one the empty block that ends the image data, so
        // a cut of 3 already takes a byte of the data itself.
        SCOPED_TRACE("cut " + std::to_string(cut));
        const Decoded cutShort = DecodeAll(whole.substr(0, whole.size() - cut));
        EXPECT_EQ(cutShort.screens, std::vector<std::string>(all.screens.begin(), all.screens.begin() + 2));
        EXPECT_NE(cutShort.damage.reason, "");
    }

    // The last image's data overwritten with codes that cannot occur.
    std::string corrupt = whole;
    // 0x2C introduces an image descriptor, so the last one found is taken as the start of the
    // third image.
    const size_t last = corrupt.rfind('\x2C');
    ASSERT_NE(last, std::string::npos);
    // The descriptor takes 10 bytes, followed by the code size and the length of the first data
    // block, so the data starts at offset 12. The last two bytes, the end of the data and the
    // trailer, stay as they were.
    for (size_t i = last + 12; i + 2 < corrupt.size(); ++i) corrupt[i] = '\xFF';
    const Decoded bad = DecodeAll(corrupt);
    EXPECT_EQ(bad.screens.size(), 2u);
    EXPECT_NE(bad.damage.reason, "");
}

TEST(GifAnimation, AScreenNoDataCouldFillIsRefusedBeforeItIsMade) {
    std::string huge = GifBytes(4, 2, kGlobal, {Image(0, 0, 1, "r"), Image(0, 0, 1, "g")});
    // The screen's width and height follow the six-byte signature, two bytes each. The images keep
    // their single pixel, so only the screen size is out of proportion.
    huge[6] = huge[7] = huge[8] = huge[9] = '\xFF';  // 65535 x 65535
    const Decoded decoded = DecodeAll(huge);
    EXPECT_FALSE(decoded.opened);
    EXPECT_NE(decoded.damage.reason.find("65535x65535"), std::string::npos) << decoded.damage.reason;
}

TEST(GifImageCount, CountsImagesWithoutDecodingThem) {
    const std::string two = GifBytes(4, 2, kGlobal, {Image(0, 0, 4, "rrrrrrrr"), Image(1, 1, 1, "g")});
    const std::string one = GifBytes(4, 2, kGlobal, {Image(0, 0, 4, "rrrrrrrr")});
    // The third value limits the count: with 1 the file of two images gives 1, while with 5 both
    // files are counted to their end.
    for (const auto& [bytes, expected, enough] :
         std::vector<std::tuple<std::string, unsigned, unsigned>>{{two, 2, 5}, {two, 1, 1}, {one, 1, 5}}) {
        // Each count gets a new stream, so it starts at the first byte of the file.
        FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
        EXPECT_EQ(GifImageCount(file, enough), expected);
        std::fclose(file);
    }
}

}  // namespace
