// One palette-reduction phase of --quantize.
#pragma once

#include <cstdint>
#include <vector>

#include "core/quantize_method.h"

// A step is a fixed palette exactly when `colours` is non-empty; method and
// size are then unused. Steps run in list order.
struct QuantizeStep {
    QuantizeMethod method = QuantizeMethod::MedianCut;
    unsigned size = 0;  // target colour count, 1..16777216; 0 for a fixed palette
    std::vector<uint32_t> colours;
};
