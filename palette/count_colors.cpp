#include "palette/count_colors.h"

#include <algorithm>
#include <cstdio>

#include "core/pixel_word.h"

namespace {

// Adds the words (in any order) to the histogram, 1 per occurrence. Sorting
// first turns one map look-up per word into one per distinct word.
void CountWords(std::vector<uint32_t>& words, ColorHistogram& histogram) {
    std::sort(words.begin(), words.end());
    for (size_t i = 0; i < words.size();) {
        size_t end = i + 1;
        while (end < words.size() && words[end] == words[i]) ++end;
        AddWeight(histogram, words[i], end - i);
        i = end;
    }
}

}  // namespace

ColorHistogram CountColors(const std::vector<QuantizeStep>& steps, unsigned frameCount,
                           const PictureRenderer& render, WordTransform transform, bool* uncovered) {
    ColorHistogram histogram;
    if (!steps.empty() && !steps.front().colours.empty()) return histogram;

    std::fprintf(stderr, "Counting colors... (%u frames)\n", frameCount);
    auto counted = [transform](uint32_t word, unsigned frame, size_t j) {
        return transform ? transform(word, frame, static_cast<unsigned>(j >> 8), static_cast<unsigned>(j & 255))
                         : word;
    };
    std::vector<uint32_t> previous, words;
    bool sawUncovered = false;
    auto add = [&](uint32_t word, unsigned frame, size_t j) {
        if (word == NoPixel)
            sawUncovered = true;
        else
            words.push_back(counted(word, frame, j));
    };
    for (unsigned i = 0; i < frameCount; ++i) {
        std::fprintf(stderr, "\rFrame %u/%u, %u so far...", i + 1, frameCount,
                     static_cast<unsigned>(histogram.size()));
        std::fflush(stderr);
        std::vector<uint32_t> current = render(i);
        words.clear();
        const size_t common = std::min(previous.size(), current.size());
        // The first picture has no previous one: every position counts.
        const size_t newFrom = previous.empty() ? 0 : common;
        for (size_t j = 0; j < newFrom; ++j)
            if (current[j] != previous[j]) {
                add(previous[j], i, j);
                add(current[j], i, j);
            }
        for (size_t j = newFrom; j < current.size(); ++j) add(current[j], i, j);
        CountWords(words, histogram);
        previous = std::move(current);
    }
    std::fprintf(stderr, "\n%u colors detected\n", static_cast<unsigned>(histogram.size()));
    if (uncovered) *uncovered = sawUncovered;
    return histogram;
}

ColorHistogram CountColors(const std::vector<QuantizeStep>& steps, unsigned frameCount,
                           const PictureCounter& counter, bool* uncovered) {
    ColorHistogram histogram;
    if (!steps.empty() && !steps.front().colours.empty()) return histogram;

    std::fprintf(stderr, "Counting colors... (%u frames)\n", frameCount);
    const PictureCounts counts = counter();
    // The progress line before picture i tells the colours of the pictures
    // before it: those first counted by an earlier picture.
    std::vector<unsigned> firstCounted(frameCount + 1u, 0);
    for (const PictureCounts::Colour& c : counts.colours) {
        ++firstCounted[std::min<size_t>(c.firstPicture, frameCount)];
        AddWeight(histogram, c.word, c.weight);
    }
    unsigned soFar = 0;
    for (unsigned i = 0; i < frameCount; ++i) {
        std::fprintf(stderr, "\rFrame %u/%u, %u so far...", i + 1, frameCount, soFar);
        soFar += firstCounted[i];
    }
    std::fflush(stderr);
    std::fprintf(stderr, "\n%u colors detected\n", static_cast<unsigned>(histogram.size()));
    if (uncovered) *uncovered = counts.uncovered;
    return histogram;
}
