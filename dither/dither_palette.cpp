/*
 * Reduces a colour histogram to at most a given number of palette colours and builds the dithering
 * palette from them. BuildDitherPalette sets the comparer and the colours first, because
 * BuildMixCandidates then works on that same result.
 */
#include "dither/dither_palette.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "dither/mix_candidates.h"

namespace {
// Atomic, so builds on different threads draw different numbers; starting at 1 sets the first
// builds apart from the 0 of a default DitherPalette.
std::atomic<unsigned> gNextGeneration{1};
}

std::vector<ColorInfo> DitherPaletteColours(const std::map<uint32_t, uint32_t>& histogram, size_t limit,
                                            const ColorComparer& comparer) {
    std::vector<uint32_t> words;
    if (limit < histogram.size()) {
        std::vector<std::pair<uint32_t, uint32_t>> byCount(histogram.begin(), histogram.end());
        // Stable over the ascending words, so equal counts keep word order.
        std::stable_sort(byCount.begin(), byCount.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        // With limit 2 and counts 5, 9, 5 in word order, the second word is taken first, then the
        // first.
        for (size_t i = 0; i < limit; ++i) words.push_back(byCount[i].first);
    } else {
        for (const auto& entry : histogram) words.push_back(entry.first);
    }
    std::vector<ColorInfo> colours;
    colours.reserve(words.size());
    for (uint32_t w : words) colours.push_back(MakeColorInfo(w, comparer));
    return colours;
}

DitherPalette BuildDitherPalette(const std::map<uint32_t, uint32_t>& histogram, size_t limit,
                                 const DitherSettings& settings, const ColorComparer& comparer) {
    DitherPalette result;
    result.comparer = comparer;
    result.generation = gNextGeneration++;
    result.palette = DitherPaletteColours(histogram, limit, comparer);
    BuildMixCandidates(result, settings);
    return result;
}
