#include "palette/diversity.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "color/delta_e.h"
#include "palette/weighted_average.h"

namespace {

constexpr double kUnreached = 1e99;

struct Record {
    double distance = kUnreached;  // to the nearest pick so far; exactly 0 marks a pick
    int pickedBy = -1;             // the pick that gave `distance`
    uint32_t weight = 0;
    ColorInfo info;
};

bool TooFewColours(const ColorHistogram& histogram, unsigned n) {
    if (n < histogram.size()) return false;
    std::fprintf(stderr, "Not reducing histogram, aiming for %u colors and input has %u\n", n,
                 static_cast<unsigned>(histogram.size()));
    return true;
}

// Records of every colour, most used first; empties the histogram.
std::vector<Record> TakeRecords(ColorHistogram& histogram, const ColorComparer& comparer) {
    std::vector<Record> records(histogram.size());
    size_t i = 0;
    for (const auto& [word, weight] : histogram) {
        records[i].weight = weight;
        records[i].info = MakeColorInfo(word, comparer);
        ++i;
    }
    histogram.clear();
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.weight > b.weight; });
    return records;
}

// Whether ColorCompare is the squared RGB difference of the words, a whole
// number.
bool ComparesWords(const ColorComparer& comparer) {
    return comparer.method == DeltaEMethod::RGB || (comparer.method == DeltaEMethod::Formula && !comparer.formula);
}

// Pick for the RGB difference, on the words and whole distances alone
// (WordDelta2, which DeltaERGB is too): a pass then reads 12 bytes a colour
// instead of a record's hundred, and the distances compare exactly as the
// records' would. The distances and picks go back into the records at the
// end.
unsigned PickByWords(std::vector<Record>& records, unsigned n) {
    const size_t count = records.size();
    constexpr int32_t Unreached = INT32_MAX;  // above any difference of two words, as kUnreached is
    std::vector<uint32_t> words(count);
    std::vector<int32_t> distances(count, Unreached), pickedBy(count, -1);
    for (size_t i = 0; i < count; ++i) words[i] = records[i].info.word;
    size_t mostUsed = 0;
    size_t farthest = count == 0 ? count : 0;  // every distance is Unreached
    unsigned k = 0;
    for (; k < n; ++k) {
        while (mostUsed < count && distances[mostUsed] == 0) ++mostUsed;
        const bool pickFarthest = k != 0 && (k <= 9 || k % 2 == 1);
        const size_t chosen = pickFarthest ? farthest : mostUsed;
        if (chosen >= count) break;
        distances[chosen] = 0;
        pickedBy[chosen] = static_cast<int32_t>(k);
        const uint32_t w = words[chosen];
        farthest = count;
        int32_t largest = 0;
        for (size_t i = 0; i < count; ++i) {
            int32_t distance = distances[i];
            if (distance == 0) continue;
            const int32_t d = WordDelta2(w, words[i]);
            if (d < distance) {
                distances[i] = distance = d;
                pickedBy[i] = static_cast<int32_t>(k);
            }
            if (distance > largest) {
                largest = distance;
                farthest = i;
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        records[i].distance = distances[i] == Unreached ? kUnreached : distances[i];
        records[i].pickedBy = pickedBy[i];
    }
    return k;
}

// Makes up to n picks; returns how many were made. One pass per pick both
// updates the distances to the new pick and finds the next pick's
// candidates, so each pick costs one ColorCompare per remaining colour.
unsigned Pick(std::vector<Record>& records, unsigned n, const ColorComparer& comparer) {
    if (ComparesWords(comparer)) return PickByWords(records, n);
    const size_t count = records.size();
    // Candidates for the next pick, valid for the distances as they stand.
    size_t mostUsed = 0;       // earliest record whose distance is not 0
    size_t farthest = count;   // earliest record of the largest distance above 0
    for (size_t i = 0; i < count; ++i)
        if (records[i].distance > 0 && (farthest == count || records[i].distance > records[farthest].distance))
            farthest = i;

    unsigned k = 0;
    for (; k < n; ++k) {
        while (mostUsed < count && records[mostUsed].distance == 0) ++mostUsed;
        const bool pickFarthest = k != 0 && (k <= 9 || k % 2 == 1);
        const size_t chosen = pickFarthest ? farthest : mostUsed;
        if (chosen >= count) break;
        Record& picked = records[chosen];
        picked.distance = 0;
        picked.pickedBy = static_cast<int>(k);

        const ColorInfo pickedInfo = picked.info;
        const ColorComparer local = comparer;
        farthest = count;
        double largest = 0;
        for (size_t i = 0; i < count; ++i) {
            Record& r = records[i];
            if (r.distance == 0) continue;
            const double d = ColorCompare(pickedInfo, r.info, local);
            if (d < r.distance) {
                r.distance = d;
                r.pickedBy = static_cast<int>(k);
            }
            if (r.distance > largest) {
                largest = r.distance;
                farthest = i;
            }
        }
    }
    return k;
}

struct Group {
    uint64_t total = 0;
    uint64_t others = 0;        // weight of the colours represented, without the pick itself
    const Record* pick = nullptr;  // the last record of the group with distance 0
};

std::vector<Group> Groups(const std::vector<Record>& records, unsigned picks) {
    std::vector<Group> groups(picks);
    for (const Record& r : records) {
        if (r.pickedBy < 0) continue;  // a formula's NaN or huge values can leave a colour unreached
        Group& group = groups[static_cast<size_t>(r.pickedBy)];
        group.total += r.weight;
        if (r.distance == 0)
            group.pick = &r;
        else
            group.others += r.weight;
    }
    return groups;
}

}  // namespace

void Diversity(ColorHistogram& histogram, unsigned n, const ColorComparer& comparer) {
    if (TooFewColours(histogram, n)) return;
    std::vector<Record> records = TakeRecords(histogram, comparer);
    const unsigned picks = Pick(records, n, comparer);
    for (const Group& group : Groups(records, picks)) AddWeight(histogram, group.pick->info.word, group.total);
    std::fprintf(stderr, "%s-reduced to %u colors (aimed for %u)\n", "Diversity",
                 static_cast<unsigned>(histogram.size()), picks);
}

void BlendDiversity(ColorHistogram& histogram, unsigned n, const ColorComparer& comparer, bool yuv) {
    if (TooFewColours(histogram, n)) return;
    std::vector<Record> records = TakeRecords(histogram, comparer);
    const unsigned picks = Pick(records, n, comparer);
    std::vector<Group> groups = Groups(records, picks);
    std::vector<WeightedAverage> blends;
    blends.reserve(picks);
    for (unsigned i = 0; i < picks; ++i) blends.emplace_back(yuv);
    for (const Record& r : records)
        if (r.pickedBy >= 0) blends[static_cast<size_t>(r.pickedBy)].Add(r.info.word, r.weight);
    for (unsigned i = 0; i < picks; ++i) {
        const Group& group = groups[i];
        uint32_t colour = group.pick->info.word;
        // A pick standing for more than twice its own weight in other colours
        // is replaced by the group's blend, in which it counts three times.
        if (3 * group.others > 2 * group.total) {
            blends[i].Add(colour, 2ull * group.pick->weight);
            colour = blends[i].Result();
        }
        AddWeight(histogram, colour, group.total);
    }
    std::fprintf(stderr, "%s-reduced to %u colors (aimed for %u)\n", "Blend-diversity",
                 static_cast<unsigned>(histogram.size()), picks);
}
