// Counting the colours an output will contain: the first picture counts
// every position once; each later picture counts only the positions that
// changed, adding weight to both the old and the new colour there.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/quantize_step.h"
#include "palette/color_histogram.h"

// Renders the picture of output frame `frame`, width x height words row-major.
using PictureRenderer = std::function<std::vector<uint32_t>(unsigned frame)>;

// The colour transformation as the writers apply it; null when none is active.
using WordTransform = std::function<uint32_t(uint32_t word, unsigned frameno, unsigned x, unsigned y)>;

// Counts the colours of `frameCount` pictures with progress lines. A step
// list that starts with a fixed palette needs no count: the histogram is
// returned empty at once. With a transformation the counted words are the
// transformed ones; x and y are then j >> 8 and j & 255 of the position
// index j, not picture coordinates (the help warns about this).
// Uncovered positions (NoPixel) are not colours and are not counted: the
// writers make them transparent whatever the palette. `uncovered`, when
// given, is set to whether any position of the pictures was uncovered.
ColorHistogram CountColors(const std::vector<QuantizeStep>& steps, unsigned frameCount,
                           const PictureRenderer& render, WordTransform transform, bool* uncovered = nullptr);

// The same count, made by someone who can tell it without rendering the
// pictures: every colour with the weight that counting the pictures one
// after another gives it and the first picture that counts it, and whether
// any position of the pictures is uncovered.
struct PictureCounts {
    struct Colour {
        uint32_t word;
        uint32_t firstPicture;
        uint64_t weight;
    };
    std::vector<Colour> colours;  // ascending words, each once
    bool uncovered = false;
};
// Called only when the count is needed.
using PictureCounter = std::function<PictureCounts()>;

// CountColors from such a count, with the very same messages and result.
ColorHistogram CountColors(const std::vector<QuantizeStep>& steps, unsigned frameCount,
                           const PictureCounter& counter, bool* uncovered = nullptr);
