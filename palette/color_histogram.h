// The colour histogram: every colour word of an output (alpha included) with
// its weight, in ascending word order, which every reduction step relies on.
#pragma once

#include <cstdint>
#include <limits>
#include <map>

using ColorHistogram = std::map<uint32_t, uint32_t>;

// Adds `weight` to the entry of `word`, creating it first. Weights saturate
// instead of wrapping: large fixed palettes add 786432 per colour, and a
// wrapped sum could reach 0, which the averaging steps would divide by.
inline void AddWeightTo(uint32_t& entry, uint64_t weight) {
    const uint64_t sum = entry + weight;
    entry = sum > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(sum);
}
inline void AddWeight(ColorHistogram& histogram, uint32_t word, uint64_t weight) {
    AddWeightTo(histogram[word], weight);
}
