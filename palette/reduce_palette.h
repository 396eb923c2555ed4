// The palette pipeline: the --quantize steps applied in command-line order
// to the counted colours, and the hand-over of the result to the writers.
#pragma once

#include <cstddef>
#include <vector>

#include "color/color_info.h"
#include "core/quantize_step.h"
#include "palette/color_histogram.h"
#include "palette/count_colors.h"

// What the reduction steps need besides the step list.
struct ReduceOptions {
    bool yuv = false;          // average in YUV (--yuv)
    ColorComparer comparer;    // the --deltae method and --gamma, for diversity
};

// Each fixed palette colour adds this much weight, far more than counted
// pixels usually weigh, so fixed colours win every later choice by weight.
constexpr uint32_t FixedColourWeight = 786432;

// Applies every step in order, in place: a fixed palette adds its colours
// (replacing the counted ones when it comes first); a method reduces to its
// target size. Each step prints its own line.
void ReducePalette(ColorHistogram& histogram, const std::vector<QuantizeStep>& steps, const ReduceOptions& options);

// The reduced palette of one output and the most colours the writer may use
// from it: 256 for GIF files, otherwise all of them; 255 where that would be
// 256 and the pictures have uncovered pixels, so that the palette image
// keeps its entry for transparency.
struct ReducedPalette {
    ColorHistogram histogram;
    size_t limit = 0;
};

// Counts the colours of `frameCount` pictures (transformed when `transform`
// is set) and reduces them with the steps; `gif` tells whether the files of
// this method will be GIF files.
ReducedPalette PreparePalette(const std::vector<QuantizeStep>& steps, const ReduceOptions& options,
                              unsigned frameCount, const PictureRenderer& render, WordTransform transform, bool gif);
// The same from a count made without rendering the pictures.
ReducedPalette PreparePalette(const std::vector<QuantizeStep>& steps, const ReduceOptions& options,
                              unsigned frameCount, const PictureCounter& counter, bool gif);
