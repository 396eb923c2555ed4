/*
 * Both builders return colours as words with alpha in the top byte, then red, green and blue. The
 * grid is computed arithmetically, one intensity slice after another. The file loader decodes an
 * image, turns it into a paletted one if needed and copies its colour table entry by entry,
 * leaving the caller's list untouched on failure.
 */
#include "palette/fixed_palettes.h"

#include <cerrno>
#include <cstdio>

#include <gd.h>

#include "decode/image_decode.h"

std::vector<uint32_t> MakeGridPalette(unsigned R, unsigned G, unsigned B, unsigned I) {
    std::vector<uint32_t> colours;
    if (I < 1 || R < 1 || G < 1 || B < 1) return colours;
    colours.reserve(static_cast<size_t>(R) * G * B * I);
    // 64-bit throughout: (i + 1) * 256 must not wrap for a large I.
    auto level = [](int64_t lo, int64_t span, int64_t k, int64_t n) -> uint32_t {
        // A single step sits at the slice's low end; this also keeps n - 1 from being a zero
        // divisor.
        if (n < 2) return static_cast<uint32_t>(lo);
        return static_cast<uint32_t>(lo + (k * span / (n - 1) + 1) / 2);
    };
    for (int64_t i = 0; i < I; ++i) {
        // With I = 3 the slices start at 0, 85 and 170, and their highest levels are 84, 169 and
        // 255.
        const int64_t lo = (i * 256) / I;
        const int64_t hi = ((i + 1) * 256) / I;
        // Twice the step, so that the halving rounds to the nearest level.
        const int64_t span = 2 * hi - 2 * lo - 2;
        // With I = 1 and R = 6, span is 510, so r = 1 gives (510 / 5 + 1) / 2 = 51 and r = 5 gives
        // 255.
        for (int64_t r = 0; r < R; ++r) {
            const uint32_t red = level(lo, span, r, R);
            for (int64_t g = 0; g < G; ++g) {
                const uint32_t green = level(lo, span, g, G);
                for (int64_t b = 0; b < B; ++b)
                    colours.push_back((red << 16) | (green << 8) | level(lo, span, b, B));
            }
        }
    }
    return colours;
}

bool LoadPaletteFile(const std::string& path, std::vector<uint32_t>* colours, int* status, bool verbose) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // Saved first, because perror may itself change errno.
        const int error = errno;
        std::perror(path.c_str());
        *status = error;
        return false;
    }
    // Palettes are read while the options are, before any frame: gd's own
    // messages about a damaged file still show here.
    GdImage decoded = DecodeImageFile(file, {ImageReader::Png, ImageReader::Gif, ImageReader::Wbmp});
    // From here the image is freed by hand, with gdImageDestroy below.
    gdImagePtr image = decoded.release();
    if (!image) {
        std::fprintf(stderr, "%s: Not a PNG, GIF or WBMP file! Cannot read palette.\n", path.c_str());
        std::fclose(file);
        *status = 1;
        return false;
    }
    if (gdImageTrueColor(image)) {
        std::fprintf(stderr,
                     "%s: Not a paletted picture! Will hastily use libGD to make a 256-color palette out of it "
                     "regardless.\n",
                     path.c_str());
        // Must precede the table reading: a truecolour image has no colour table to copy.
        gdImageTrueColorToPalette(image, 0, 256);
    }
    const int total = gdImageColorsTotal(image);
    colours->clear();
    for (int i = 0; i < total; ++i)
        colours->push_back((static_cast<uint32_t>(gdImageAlpha(image, i)) << 24) |
                           (static_cast<uint32_t>(gdImageRed(image, i)) << 16) |
                           (static_cast<uint32_t>(gdImageGreen(image, i)) << 8) |
                           static_cast<uint32_t>(gdImageBlue(image, i)));
    if (verbose)
        std::fprintf(stderr, "Loaded %u colors from %s\n", static_cast<unsigned>(total), path.c_str());
    gdImageDestroy(image);
    std::fclose(file);
    return true;
}
