#include "output/image_writer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "core/parallel_rows.h"
#include "core/pixel_word.h"
#include "output/atomic_file.h"
#include "output/gif_palette.h"
#include "output/png_encoder.h"
#include "output/webp_encoder.h"
#include "output/transform_cache.h"

namespace {

// The size of the image with its margins; false when it cannot be one. Each
// margin may be as large as INT_MAX, so the sums are taken wide: in int they
// could wrap to a small image that the rows overrun.
bool PaddedSize(unsigned width, unsigned height, const OutputSettings& output, int* imageWidth,
                int* imageHeight) {
    const auto& pad = output.Padding;
    const long long w = static_cast<long long>(width) + pad.left + pad.right;
    const long long h = static_cast<long long>(height) + pad.top + pad.bottom;
    if (w > INT_MAX || h > INT_MAX) return false;
    *imageWidth = static_cast<int>(w);
    *imageHeight = static_cast<int>(h);
    return true;
}

}  // namespace

gdImagePtr MakeTrueColorImage(const uint32_t* picture, unsigned frameIndex, unsigned width,
                              unsigned height, const OutputSettings& output, TransformCache* cache) {
    const auto& pad = output.Padding;
    int imageWidth = 0, imageHeight = 0;
    if (!PaddedSize(width, height, output, &imageWidth, &imageHeight)) return nullptr;
    gdImagePtr image = gdImageCreateTrueColor(imageWidth, imageHeight);
    if (!image) return nullptr;
    gdImageAlphaBlending(image, 0);
    gdImageSaveAlpha(image, 1);
    const bool transform = cache && cache->transform().Active();
    if (transform) cache->Prepare(width, height);
    ForEachRowParallel(height, width, [&](unsigned y) {
        const uint32_t* in = picture + static_cast<size_t>(y) * width;
        // With blending off, setting a pixel is a plain store of the word;
        // rows are written directly to keep the per-pixel work small.
        int* out = image->tpixels[y + static_cast<unsigned>(pad.top)] + pad.left;
        for (unsigned x = 0; x < width; ++x) {
            uint32_t w = in[x];
            if (w == NoPixel) w = TransparentBlack;
            if (transform) w = cache->Pixel(w, x, y, frameIndex);
            out[x] = static_cast<int>(w);
        }
    });
    return image;
}

namespace {

// Calls use(imageWidth, imageHeight, rows) with the rows of the truecolour
// image of the picture, made one at a time: margins are gd's fresh pixels
// (0, opaque black), missing pixels fully transparent. The row is made on
// the first call, so that it is never larger than the image. Null when the
// margins make the image too large.
template <class Use>
gdImagePtr WithImageRows(const uint32_t* picture, unsigned width, unsigned height, const OutputSettings& output,
                         Use use) {
    const auto& pad = output.Padding;
    int imageWidth = 0, imageHeight = 0;
    if (!PaddedSize(width, height, output, &imageWidth, &imageHeight)) return nullptr;
    std::vector<uint32_t> row;
    const GifWordRows rows = [&](int y) {
        if (row.empty()) row.resize(static_cast<size_t>(imageWidth));
        const long long pictureRow = static_cast<long long>(y) - pad.top;
        if (pictureRow < 0 || pictureRow >= height) {
            std::fill(row.begin(), row.end(), 0u);
        } else {
            std::fill(row.begin(), row.begin() + pad.left, 0u);
            const uint32_t* in = picture + static_cast<size_t>(pictureRow) * width;
            uint32_t* out = row.data() + pad.left;
            for (unsigned x = 0; x < width; ++x) out[x] = in[x] == NoPixel ? TransparentBlack : in[x];
            std::fill(row.begin() + pad.left + width, row.end(), 0u);
        }
        return row.data();
    };
    return use(imageWidth, imageHeight, rows);
}

bool Transforms(const TransformCache* cache) { return cache && cache->transform().Active(); }

}  // namespace

void TrueColourRows(const uint32_t* rows, unsigned frameIndex, unsigned width, unsigned height, unsigned top,
                    unsigned count, TransformCache* cache, uint32_t* out) {
    const bool transform = cache && cache->transform().Active();
    if (!transform) {
        if (out != rows) std::copy(rows, rows + static_cast<size_t>(width) * count, out);
        return;
    }
    cache->Prepare(width, height);
    ForEachRowParallel(count, width, [&](unsigned y) {
        const uint32_t* in = rows + static_cast<size_t>(y) * width;
        uint32_t* to = out + static_cast<size_t>(y) * width;
        for (unsigned x = 0; x < width; ++x)
            to[x] = in[x] == NoPixel ? NoPixel : cache->Pixel(in[x], x, top + y, frameIndex);
    });
}

gdImagePtr MakeGifImage(const uint32_t* picture, unsigned frameIndex, unsigned width, unsigned height,
                        const OutputSettings& output, TransformCache* cache, bool* ownColours) {
    if (ownColours) *ownColours = false;
    if (!Transforms(cache)) {
        const gdImagePtr image = WithImageRows(picture, width, height, output, ExactGifPaletteImage);
        if (image) {
            if (ownColours) *ownColours = true;
            return image;
        }
    }
    return ToGifPaletteImage(MakeTrueColorImage(picture, frameIndex, width, height, output, cache));
}

bool UseGifFormat(GifMode mode, bool animated) {
    if (mode == GifMode::Always) return true;
    return mode == GifMode::Auto && animated;
}

bool EncodeImageFile(gdImagePtr image, FileFormat format, std::vector<unsigned char>& out) {
    if (!image) return false;
    if (format != FileFormat::Gif) {
        const bool encoded = format == FileFormat::Webp ? EncodeWebp(*image, out) : EncodePng(*image, out);
        gdImageDestroy(image);
        return encoded;
    }
    int size = 0;
    void* data = nullptr;
    if (gdImageTrueColor(image)) image = ToGifPaletteImage(image);
    if (image) data = gdImageGifPtr(image, &size);
    if (image) gdImageDestroy(image);
    if (!data) return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    out.insert(out.end(), bytes, bytes + size);
    gdFree(data);
    return true;
}

bool WriteEncodedFile(bool made, bool encoded, const std::vector<unsigned char>& file, const std::string& fileName) {
    if (!made) {
        // The writer could not make it: margins that add up beyond what an
        // image can hold, or no memory for it.
        std::fprintf(stderr, "framefuse: %s: cannot make an image this large\n", fileName.c_str());
        return false;
    }
    if (!encoded) {
        std::fprintf(stderr, "framefuse: %s: the image could not be encoded\n", fileName.c_str());
        return false;
    }
    return WriteFileAtomically(fileName, file.data(), file.size());
}

bool WriteImageFile(gdImagePtr image, FileFormat format, const std::string& fileName) {
    const bool made = image != nullptr;
    std::vector<unsigned char> file;
    const bool encoded = EncodeImageFile(image, format, file);
    return WriteEncodedFile(made, encoded, file, fileName);
}
