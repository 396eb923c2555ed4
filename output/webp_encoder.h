// Lossless WebP encoding of the output images with libwebp. A WebP file
// holds the very pixels a PNG file of the same image holds: 8-bit alpha as
// the PNG encoder derives it, and the colour of fully transparent pixels kept.
#pragma once

#include <cstdint>
#include <vector>

#include <gd.h>
#include <webp/encode.h>

// The pixels of the image as 8-bit ARGB words (0xAARRGGBB, alpha 255
// opaque), row after row, into `out` (resized to fit). A palette image gives
// its entries' colours and alpha, as its PNG file shows them.
void ImageToArgb(const gdImage& image, std::vector<uint32_t>& out);

// The settings every WebP file of the program is encoded with: lossless,
// transparent pixels keeping their colour, and an effort that keeps up with
// the rendering of game pictures.
bool LosslessWebpConfig(WebPConfig& config);

// Appends the WebP file of `image` to `out`. False (and `out` as it was)
// when libwebp cannot encode it, for one when a side exceeds 16383 pixels.
bool EncodeWebp(const gdImage& image, std::vector<unsigned char>& out);
