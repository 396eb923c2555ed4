// A stand-in for the dithered writer: every pixel becomes its nearest
// palette colour under the --deltae method, without any dithering, so that
// reduced output can be looked at before dithering exists. Delete this file
// pair when the dithered writer takes over.
#pragma once

#include <cstdint>
#include <vector>

#include <gd.h>

#include "color/color_info.h"
#include "core/settings.h"
#include "output/transform_cache.h"
#include "palette/color_histogram.h"

// The palette the writer uses: the `limit` colours of highest weight when
// the histogram holds more, otherwise all of them in ascending word order.
std::vector<ColorInfo> NearestColorPalette(const ColorHistogram& histogram, size_t limit,
                                           const ColorComparer& comparer);

// A palette image of at most 256 colours (plus a transparent entry), else a
// truecolour image of palette colours; padding and transformation as in the
// truecolour writer. An empty palette gives the truecolour picture.
gdImagePtr MakeNearestColorImage(const uint32_t* picture, unsigned frameIndex, unsigned width, unsigned height,
                                 const OutputSettings& output, TransformCache* transform,
                                 const std::vector<ColorInfo>& palette, const ColorComparer& comparer);
