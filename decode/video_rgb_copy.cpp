#include "decode/video_rgb_copy.h"

#include <cstddef>

#include "core/pixel_word.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

constexpr uint32_t Word(unsigned red, unsigned green, unsigned blue, unsigned opacity) {
    return blue | (green << 8) | (red << 16) | (SevenBitAlpha(opacity) << 24);
}

// One byte per sample, `Bytes` a pixel, the samples at these offsets in it;
// `A` < 0: no opacity, every pixel opaque.
template <int R, int G, int B, int A, int Bytes>
void CopyPacked(const AVFrame& frame, uint32_t* out) {
    const size_t width = static_cast<size_t>(frame.width);
    for (int y = 0; y < frame.height; ++y, out += width) {
        const uint8_t* in = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
        for (size_t x = 0; x < width; ++x, in += Bytes) {
            unsigned opacity = 255;
            if constexpr (A >= 0) opacity = in[A];
            out[x] = Word(in[R], in[G], in[B], opacity);
        }
    }
}

// A plane per sample: green, blue, red and, with `Opacity`, alpha.
template <bool Opacity>
void CopyPlanar(const AVFrame& frame, uint32_t* out) {
    const size_t width = static_cast<size_t>(frame.width);
    for (int y = 0; y < frame.height; ++y, out += width) {
        const auto row = [&](int plane) { return frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane]; };
        const uint8_t *green = row(0), *blue = row(1), *red = row(2), *alpha = Opacity ? row(3) : nullptr;
        for (size_t x = 0; x < width; ++x) out[x] = Word(red[x], green[x], blue[x], Opacity ? alpha[x] : 255u);
    }
}

// A byte per pixel indexing 256 palette words 0xAARRGGBB in the second plane.
void CopyPalette(const AVFrame& frame, uint32_t* out) {
    const uint32_t* palette = reinterpret_cast<const uint32_t*>(frame.data[1]);
    uint32_t words[256];
    for (unsigned i = 0; i < 256; ++i) {
        const uint32_t entry = palette[i];
        words[i] = Word((entry >> 16) & 255, (entry >> 8) & 255, entry & 255, entry >> 24);
    }
    const size_t width = static_cast<size_t>(frame.width);
    for (int y = 0; y < frame.height; ++y, out += width) {
        const uint8_t* in = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
        for (size_t x = 0; x < width; ++x) out[x] = words[in[x]];
    }
}

// The pixel formats copied here, each with its loop: the ones the lossless
// RGB decoders give (FFV1 and ZMBV the word formats, UT Video and
// MagicYUV the planes, QuickTime RLE and PNG the byte triples, the 8-bit
// codecs the palette) and their byte orders. The formats' names give the
// order of the samples in memory; 0 marks an unused byte.
struct RgbCopy {
    AVPixelFormat format;
    void (*copy)(const AVFrame& frame, uint32_t* out);
};

constexpr RgbCopy RgbCopies[] = {
    {AV_PIX_FMT_BGRA, CopyPacked<2, 1, 0, 3, 4>},  {AV_PIX_FMT_BGR0, CopyPacked<2, 1, 0, -1, 4>},
    {AV_PIX_FMT_RGBA, CopyPacked<0, 1, 2, 3, 4>},  {AV_PIX_FMT_RGB0, CopyPacked<0, 1, 2, -1, 4>},
    {AV_PIX_FMT_ARGB, CopyPacked<1, 2, 3, 0, 4>},  {AV_PIX_FMT_0RGB, CopyPacked<1, 2, 3, -1, 4>},
    {AV_PIX_FMT_ABGR, CopyPacked<3, 2, 1, 0, 4>},  {AV_PIX_FMT_0BGR, CopyPacked<3, 2, 1, -1, 4>},
    {AV_PIX_FMT_RGB24, CopyPacked<0, 1, 2, -1, 3>}, {AV_PIX_FMT_BGR24, CopyPacked<2, 1, 0, -1, 3>},
    {AV_PIX_FMT_GBRP, CopyPlanar<false>},          {AV_PIX_FMT_GBRAP, CopyPlanar<true>},
    {AV_PIX_FMT_PAL8, CopyPalette},
};

}  // namespace

bool CopyRgbFrame(const AVFrame& frame, uint32_t* out) {
    for (const RgbCopy& row : RgbCopies) {
        if (row.format != frame.format) continue;
        row.copy(frame, out);
        return true;
    }
    return false;
}
