#include "palette/count_colors.h"

#include <algorithm>
#include <cstdio>

#include "core/pixel_word.h"

namespace {

// Sorts the words ascending: a picture's worth by their bytes, four passes
// of counting that take a fixed few steps a word, where a comparison sort
// takes a few dozen; a few by comparison.
void SortWords(std::vector<uint32_t>& words, std::vector<uint32_t>& spare) {
    constexpr size_t ByBytesFrom = 4096;
    if (words.size() < ByBytesFrom) {
        std::sort(words.begin(), words.end());
        return;
    }
    spare.resize(words.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        size_t counts[256] = {};
        for (const uint32_t w : words) ++counts[(w >> shift) & 0xFF];
        // A byte that all the words share needs no pass.
        if (counts[(words[0] >> shift) & 0xFF] == words.size()) continue;
        size_t start = 0;
        for (size_t& c : counts) {
            const size_t n = c;
            c = start;
            start += n;
        }
        for (const uint32_t w : words) spare[counts[(w >> shift) & 0xFF]++] = w;
        words.swap(spare);
    }
}

// Adds the words (in any order) to the histogram, 1 per occurrence. Sorting
// first turns one map look-up per word into one per distinct word, and the
// words above all the histogram holds (all of them, for the first picture)
// go in at its end without a search.
void CountWords(std::vector<uint32_t>& words, ColorHistogram& histogram, std::vector<uint32_t>& spare) {
    SortWords(words, spare);
    for (size_t i = 0; i < words.size();) {
        size_t end = i + 1;
        while (end < words.size() && words[end] == words[i]) ++end;
        const bool above = histogram.empty() || words[i] > histogram.rbegin()->first;
        AddWeightTo(above ? histogram.emplace_hint(histogram.end(), words[i], 0)->second : histogram[words[i]],
                    end - i);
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
    std::vector<uint32_t> previous, words, spare;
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
        CountWords(words, histogram, spare);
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
