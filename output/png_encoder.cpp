/*
 * Encodes a gd image as a PNG in memory, appended to a byte vector. EncodePng prepares what libpng
 * will need: for a palette image LayOutPalette's table and index mapping, for both kinds a row
 * buffer. WritePng then sets the header, streams the rows through AppendBytes and reports failure
 * by returning false, after which EncodePng cuts the output back to its former length.
 */
#include "output/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <memory>

#include "core/pixel_word.h"

namespace {

// gd keeps alpha on 7 bits with 0 opaque; PNG on 8 bits with 255 opaque.
inline png_byte PngAlpha(int gdAlpha) { return EightBitAlpha(static_cast<unsigned>(gdAlpha)); }

// libpng hands over finished bytes here; the io pointer is the `out` vector set by
// png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Given explicitly because libpng replaces a null flush function with its default, which treats
// the io pointer as a FILE.
void NoFlush(png_structp) {}

// libpng reports errors by longjmp; nothing that needs a destructor may live
// between the setjmp and the calls that can fail, so the palette work is
// done by the caller and this function only streams rows.
struct PaletteLayout {
    int colours = 0;           // entries written
    int translucent = 0;       // leading entries with a tRNS value
    int bitDepth = 8;
    png_color palette[256];
    png_byte alpha[256];
    int mapping[gdMaxColors];  // gd index -> PNG index, -1 for unused entries
    // False when the mapping is the identity, so that gd's own rows can be written without a copy.
    bool remap = false;
};

// The used entries of a palette image, translucent ones first and the opaque
// ones after them from the end backwards, as gd lays them out.
bool LayOutPalette(const gdImage& im, PaletteLayout& layout) {
    const int total = im.colorsTotal;
    for (int i = 0; i < gdMaxColors; ++i) layout.mapping[i] = -1;
    int colours = 0, translucent = 0;
    for (int i = 0; i < total; ++i) {
        if (im.open[i]) continue;
        ++colours;
        if (im.alpha[i] != gdAlphaOpaque) ++translucent;
    }
    // A PNG palette needs at least one entry.
    if (colours == 0) return false;
    layout.colours = colours;
    layout.translucent = translucent;
    // The smallest depth PNG allows for the count: 5 colours take 4 bits, 17 take 8.
    layout.bitDepth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
    layout.remap = colours < total || translucent > 0;
    // tRNS covers leading entries, so putting translucent ones first keeps it short. Alphas 0,
    // 127, 0, 64 map to PNG indices 3, 0, 2, 1: translucent entries fill from the front, opaque
    // ones from the back.
    int front = 0, back = colours - 1, next = 0;
    for (int i = 0; i < total; ++i) {
        if (im.open[i]) continue;
        int index;
        if (translucent == 0) index = next++;
        else if (im.alpha[i] != gdAlphaOpaque) index = front++;
        else index = back--;
        layout.mapping[i] = index;
        layout.palette[index] = {static_cast<png_byte>(im.red[i]), static_cast<png_byte>(im.green[i]),
                                 static_cast<png_byte>(im.blue[i])};
        if (im.alpha[i] != gdAlphaOpaque) layout.alpha[index] = PngAlpha(im.alpha[i]);
    }
    return true;
}

// A null `layout` means a truecolour image. `row` belongs to the caller and must hold 4 bytes a
// pixel for truecolour, 1 for a palette image.
bool WritePng(const gdImage& im, const PaletteLayout* layout, png_bytep row, std::vector<unsigned char>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in a libpng call below lands here with a nonzero value; `out` may then already hold
    // part of the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const auto width = static_cast<png_uint_32>(im.sx), height = static_cast<png_uint_32>(im.sy);
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    // The fastest zlib level, and no row filter, trade file size for speed.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (!layout) {
        png_set_IHDR(png, info, width, height, 8, im.saveAlphaFlag ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Without an alpha channel, transparency can still be kept as one RGB key that readers
        // show as transparent.
        if (!im.saveAlphaFlag && im.transparent >= 0) {
            png_color_16 key{};
            key.red = static_cast<png_uint_16>(gdTrueColorGetRed(im.transparent));
            key.green = static_cast<png_uint_16>(gdTrueColorGetGreen(im.transparent));
            key.blue = static_cast<png_uint_16>(gdTrueColorGetBlue(im.transparent));
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    } else {
        png_set_IHDR(png, info, width, height, layout->bitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (layout->translucent)
            png_set_tRNS(png, info, const_cast<png_bytep>(layout->alpha), layout->translucent, nullptr);
        png_set_PLTE(png, info, const_cast<png_colorp>(layout->palette), layout->colours);
    }
    // Writes the chunks set so far, so header, palette and transparency must be in place before
    // it; the packing transformation is set after it.
    png_write_info(png, info);
    png_set_packing(png);  // palette indices of fewer than 8 bits share bytes

    for (png_uint_32 y = 0; y < height; ++y) {
        if (!layout) {
            const int* in = im.tpixels[y];
            png_bytep o = row;
            if (im.saveAlphaFlag) {
                for (png_uint_32 x = 0; x < width; ++x, o += 4) {
                    const int w = in[x];
                    o[0] = static_cast<png_byte>(gdTrueColorGetRed(w));
                    o[1] = static_cast<png_byte>(gdTrueColorGetGreen(w));
                    o[2] = static_cast<png_byte>(gdTrueColorGetBlue(w));
                    o[3] = PngAlpha(gdTrueColorGetAlpha(w));
                }
            } else {
                for (png_uint_32 x = 0; x < width; ++x, o += 3) {
                    const int w = in[x];
                    o[0] = static_cast<png_byte>(gdTrueColorGetRed(w));
                    o[1] = static_cast<png_byte>(gdTrueColorGetGreen(w));
                    o[2] = static_cast<png_byte>(gdTrueColorGetBlue(w));
                }
            }
            png_write_row(png, row);
        } else if (layout->remap) {
            const unsigned char* in = im.pixels[y];
            // Still one byte per pixel here; libpng packs them to the bit depth.
            for (png_uint_32 x = 0; x < width; ++x) row[x] = static_cast<png_byte>(layout->mapping[in[x]]);
            png_write_row(png, row);
        } else {
            png_write_row(png, im.pixels[y]);
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodePng(const gdImage& image, std::vector<unsigned char>& out) {
    // PNG has no images of zero width or height.
    if (image.sx <= 0 || image.sy <= 0) return false;
    std::unique_ptr<PaletteLayout> layout;
    if (!image.trueColor) {
        layout = std::make_unique<PaletteLayout>();
        if (!LayOutPalette(image, *layout)) return false;
    }
    // Four bytes a pixel also covers the three-byte RGB case.
    const size_t rowBytes = static_cast<size_t>(image.sx) * (image.trueColor ? 4 : 1);
    std::unique_ptr<png_byte[]> row(new png_byte[rowBytes]);
    // `out` may hold earlier bytes of the caller, which a failed encoding must leave in place.
    const size_t start = out.size();
    if (!WritePng(image, layout.get(), row.get(), out)) {
        out.resize(start);
        return false;
    }
    return true;
}
