// The building blocks of the mask methods: clipping a mask to the frame,
// selecting its pixels, and the four ways of hiding them (hole marks, black
// paint, circular blur, pattern extrapolation). ApplyMasks combines them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mask.h"
#include "core/pixel_word.h"

// A mask rectangle clipped to the frame; the pattern method shrinks it as it
// fills it from the outside in.
struct MaskRect {
    unsigned x = 0, y = 0, w = 0, h = 0;
};

// The mask's rectangle clipped to a width x height frame (possibly empty).
inline MaskRect ClipMask(const Mask& mask, unsigned width, unsigned height) {
    MaskRect r;
    r.x = std::min(mask.x, width);
    r.y = std::min(mask.y, height);
    r.w = std::min(mask.width, width - r.x);
    r.h = std::min(mask.height, height - r.y);
    return r;
}

// A mask without colours takes every pixel; otherwise only words equal to one
// of its (sorted) colours, alpha byte included.
inline bool MaskSelects(const Mask& mask, uint32_t word) {
    return mask.colours.empty() || std::binary_search(mask.colours.begin(), mask.colours.end(), word);
}

// The mark of a hidden pixel: top byte 0xFF, colour bits kept.
constexpr uint32_t MaskedMark = 0xFF000000u;

// Marks the selected pixels of the rectangle as hidden; returns their count.
size_t MarkMaskedPixels(uint32_t* frame, unsigned width, const Mask& mask, MaskRect rect);

// Paints the selected pixels of the rectangle opaque black; returns 0, since
// nothing is left for a fill step.
size_t BlankMaskedPixels(uint32_t* frame, unsigned width, const Mask& mask, MaskRect rect);

// Fills every non-opaque pixel of the rectangle with the average of the
// opaque pixels around it (in YUV when `useYuv`); NoPixel where the frame has
// no opaque pixel at all.
// `copy` is working memory, kept by the caller from frame to frame.
void BlurMaskedPixels(uint32_t* frame, unsigned width, unsigned height, MaskRect rect, bool useYuv,
                      std::vector<uint32_t>& copy);

// Fills every non-opaque pixel of the rectangle by continuing the repeating
// pattern around it, peeling the rectangle from its edges inwards.
void PeelMaskedPixels(uint32_t* frame, unsigned width, unsigned height, MaskRect rect);

// How strongly `length` pixels, `stride` words apart from `start`, repeat
// themselves with the periods 3, 6, 12 and 24; decides which side of the
// rectangle the pattern method peels next.
uint64_t Periodicity(const uint32_t* frame, size_t start, size_t stride, unsigned length);

// The pattern value for pixel (rect.x + column, rect.y + row): the pixel of
// the best matching repetition of its neighbourhood. When no repetition can
// be found the pixel's current word is returned, so it stays as it is.
uint32_t Extrapolate(const uint32_t* frame, unsigned width, unsigned height, MaskRect rect,
                     unsigned column, unsigned row);
