// PNG encoding of the output images with libpng: no row filters and zlib
// level 1, since choosing filters costs far more time than it saves bytes
// on game art. Truecolour images keep their alpha; palette images keep their
// used entries, translucent ones first so the transparency chunk stays short.
#pragma once

#include <vector>

#include <gd.h>

// Appends the PNG file of `image` to `out`. False (and `out` as it was) when
// the image cannot be encoded: a palette image without a single colour.
bool EncodePng(const gdImage& image, std::vector<unsigned char>& out);
