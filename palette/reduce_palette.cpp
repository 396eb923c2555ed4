/*
 * Turns counted colours into the palette handed to a writer. Both PreparePalette overloads count
 * first, which also tells whether some pixels are uncovered, then pass the histogram by move into
 * one shared routine that runs the steps on it and derives the colour limit from what remains.
 */
#include "palette/reduce_palette.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "palette/quantizers.h"

void ReducePalette(ColorHistogram& histogram, const std::vector<QuantizeStep>& steps, const ReduceOptions& options) {
    for (size_t p = 0; p < steps.size(); ++p) {
        const QuantizeStep& step = steps[p];
        // A step that carries colours is handled as a fixed palette alone; its method and size are
        // not looked at.
        if (!step.colours.empty()) {
            // Only the very first step discards the counted colours; a fixed palette after a
            // reduction joins what that reduction left.
            if (p == 0) histogram.clear();
            for (uint32_t colour : step.colours) AddWeight(histogram, colour, FixedColourWeight);
            std::fprintf(stderr, "Added a fixed palette of %u colors, now has %u colors\n",
                         static_cast<unsigned>(step.colours.size()), static_cast<unsigned>(histogram.size()));
            continue;
        }
        // The option parser accepts sizes from 1; a zero would leave the
        // methods nothing to aim for.
        ChoiceRow(QuantizerTable, step.method).reduce(histogram, std::max(step.size, 1u), options);
    }
}

namespace {

ReducedPalette Reduced(ColorHistogram histogram, bool uncovered, const std::vector<QuantizeStep>& steps,
                       const ReduceOptions& options, bool gif) {
    ReducedPalette result;
    result.histogram = std::move(histogram);
    ReducePalette(result.histogram, steps, options);
    // Read after the steps have run, since they change the size. The limit does not trim the
    // histogram: 1000 colours left for a GIF stay 1000 with a limit of 256, or 255 with uncovered
    // pixels, while a non-GIF output of 300 keeps 300 either way.
    result.limit = gif ? 256 : result.histogram.size();
    // Uncovered pixels are written with the palette image's extra
    // transparent entry, which a full table of 256 colours would leave no
    // room for.
    if (uncovered && result.limit == 256) result.limit = 255;
    return result;
}

}  // namespace

ReducedPalette PreparePalette(const std::vector<QuantizeStep>& steps, const ReduceOptions& options,
                              unsigned frameCount, const PictureRenderer& render, WordTransform transform, bool gif) {
    bool uncovered = false;
    ColorHistogram histogram = CountColors(steps, frameCount, render, transform, &uncovered);
    return Reduced(std::move(histogram), uncovered, steps, options, gif);
}

ReducedPalette PreparePalette(const std::vector<QuantizeStep>& steps, const ReduceOptions& options,
                              unsigned frameCount, const PictureCounter& counter, bool gif) {
    bool uncovered = false;
    ColorHistogram histogram = CountColors(steps, frameCount, counter, &uncovered);
    return Reduced(std::move(histogram), uncovered, steps, options, gif);
}
