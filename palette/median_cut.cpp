#include "palette/median_cut.h"

#include <algorithm>
#include <cstdio>
#include <queue>
#include <vector>

#include "palette/weighted_average.h"

namespace {

struct Entry {
    uint32_t word;
    uint32_t weight;
};

struct Box {
    std::vector<Entry> entries;
    uint64_t total = 0;  // 64 bits, so fixed-palette weights cannot wrap the comparisons below
};

// Red, green or blue as a shift amount for the split channel.
unsigned SplitShift(const std::vector<Entry>& entries) {
    unsigned lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (const Entry& e : entries)
        for (int c = 0; c < 3; ++c) {
            const unsigned v = (e.word >> (16 - 8 * c)) & 0xFF;
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    // Weighted by the channels' share of luma; ties go to red, then green.
    const unsigned long wr = 299ul * (hi[0] - lo[0]), wg = 587ul * (hi[1] - lo[1]), wb = 114ul * (hi[2] - lo[2]);
    if (wr >= wg && wr >= wb) return 16;
    return wg >= wb ? 8 : 0;
}

// Moves the entries of highest split-channel value from `from` to `to` while
// that brings the two totals closer; `from` keeps at least one entry.
void Split(Box& from, Box& to) {
    const unsigned shift = SplitShift(from.entries);
    std::sort(from.entries.begin(), from.entries.end(), [shift](const Entry& a, const Entry& b) {
        return ((a.word >> shift) & 0xFF) < ((b.word >> shift) & 0xFF);
    });
    while (from.entries.size() > 1) {
        const uint64_t old = from.total, added = to.total, c = from.entries.back().weight;
        // Move while the new box stays well below the old one; then move one
        // more entry only if that leaves the totals closer (always when the
        // new box is still empty, so a heavy last entry moves alone).
        const bool more = added + 2 * c < old;
        if (!more && !(added == 0 || added + 2 * c - old < old - added)) break;
        to.entries.push_back(from.entries.back());
        from.entries.pop_back();
        to.total += c;
        from.total -= c;
        if (!more) break;
    }
}

}  // namespace

unsigned MedianCutQuiet(ColorHistogram& histogram, unsigned n, bool yuv) {
    std::vector<Box> boxes(n);
    boxes[0].entries.reserve(histogram.size());
    for (const auto& [word, weight] : histogram) {
        boxes[0].entries.push_back({word, weight});
        boxes[0].total += weight;
    }
    histogram.clear();

    // Boxes that can still be cut, largest total first, lower index on ties.
    using Candidate = std::pair<uint64_t, unsigned>;
    auto later = [](const Candidate& a, const Candidate& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    };
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(later)> cuttable(later);
    cuttable.push({boxes[0].total, 0});
    unsigned boxCount = 1;
    while (boxCount < n && !cuttable.empty()) {
        const unsigned selected = cuttable.top().second;
        cuttable.pop();
        Split(boxes[selected], boxes[boxCount]);
        for (unsigned b : {selected, boxCount})
            if (boxes[b].entries.size() >= 2) cuttable.push({boxes[b].total, b});
        ++boxCount;
    }

    for (unsigned b = 0; b < boxCount; ++b) {
        WeightedAverage average(yuv);
        for (const Entry& e : boxes[b].entries) average.Add(e.word, e.weight);
        AddWeight(histogram, average.Result(), boxes[b].total);
    }
    return boxCount;
}

void MedianCut(ColorHistogram& histogram, unsigned n, bool yuv) {
    if (n >= histogram.size()) return;
    const unsigned boxCount = MedianCutQuiet(histogram, n, yuv);
    std::fprintf(stderr, "Median-cut-reduced to %u colors (aimed for %u)\n", static_cast<unsigned>(histogram.size()),
                 boxCount);
}
