/*
 * Copies the histogram into parallel arrays sorted by colour word, then repeatedly takes the
 * closest pair, removes both colours and puts their weighted average back at its sorted place. The
 * arrays must stay sorted throughout, because that place is found by binary search and ties
 * between pairs go to the lower indices. The histogram is emptied and refilled only once the loop
 * has ended.
 */
#include "palette/merging.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "palette/weighted_average.h"

namespace {

// The working set in ascending word order, channels unpacked once so the
// pair loop reads plain arrays (no map walks, no unpacking per pair).
struct Colours {
    std::vector<uint32_t> word;
    std::vector<uint64_t> weight;
    std::vector<int> red, green, blue;

    size_t size() const { return word.size(); }

    // The same index in all five arrays means the same colour, so each insertion or removal has to
    // touch every one of them.
    void Insert(size_t at, uint32_t w, uint64_t weightOf) {
        word.insert(word.begin() + static_cast<long>(at), w);
        weight.insert(weight.begin() + static_cast<long>(at), weightOf);
        red.insert(red.begin() + static_cast<long>(at), static_cast<int>(RedOf(w)));
        green.insert(green.begin() + static_cast<long>(at), static_cast<int>(GreenOf(w)));
        blue.insert(blue.begin() + static_cast<long>(at), static_cast<int>(BlueOf(w)));
    }
    void Erase(size_t at) {
        word.erase(word.begin() + static_cast<long>(at));
        weight.erase(weight.begin() + static_cast<long>(at));
        red.erase(red.begin() + static_cast<long>(at));
        green.erase(green.begin() + static_cast<long>(at));
        blue.erase(blue.begin() + static_cast<long>(at));
    }
};

struct Pair {
    size_t a, b;
};

// The first pair (a ascending, then b ascending) of the smallest distance.
Pair ClosestPair(const Colours& c) {
    const size_t count = c.size();
    const int* red = c.red.data();
    const int* green = c.green.data();
    const int* blue = c.blue.data();
    int best = std::numeric_limits<int>::max();
    // Valid only with two or more colours, which the caller's loop condition ensures as n is at
    // least 1.
    Pair pair{0, 1};
    for (size_t a = 0; a + 1 < count; ++a) {
        const int ra = red[a], ga = green[a], ba = blue[a];
        for (size_t b = a + 1; b < count; ++b) {
            const int dr = ra - red[b], dg = ga - green[b], db = ba - blue[b];
            // With 8-bit channels the sum is at most 3 * 255 * 255 = 195075, well within int.
            const int d = dr * dr + dg * dg + db * db;
            if (d < best) {
                best = d;
                pair = {a, b};
            }
        }
        if (best == 0) break;  // nothing later can be strictly closer
    }
    return pair;
}

}  // namespace

void Merging(ColorHistogram& histogram, unsigned n, bool yuv) {
    Colours colours;
    for (const auto& [word, weight] : histogram) colours.Insert(colours.size(), word, weight);

    while (n < colours.size()) {
        std::fprintf(stderr, "%u colors, %u wanted\n", static_cast<unsigned>(colours.size()), n);
        const Pair pair = ClosestPair(colours);
        WeightedAverage average(yuv);
        average.Add(colours.word[pair.a], colours.weight[pair.a]);
        average.Add(colours.word[pair.b], colours.weight[pair.b]);
        const uint32_t merged = average.Result();
        // The higher index goes first: erasing a would shift b down by one.
        colours.Erase(pair.b);
        colours.Erase(pair.a);
        // The merged colour may coincide with a third one, which absorbs it.
        const size_t at = static_cast<size_t>(std::lower_bound(colours.word.begin(), colours.word.end(), merged) -
                                              colours.word.begin());
        // In this case the step removes two colours, so going from 6 with n = 5 ends at 4, below
        // the aim.
        if (at < colours.size() && colours.word[at] == merged)
            colours.weight[at] += average.total();
        else
            colours.Insert(at, merged, average.total());
    }

    histogram.clear();
    for (size_t i = 0; i < colours.size(); ++i) AddWeight(histogram, colours.word[i], colours.weight[i]);
    std::fprintf(stderr, "Merging-reduced to %u colors (aimed for %u)\n", static_cast<unsigned>(histogram.size()), n);
}
