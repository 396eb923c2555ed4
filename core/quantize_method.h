// The palette-reduction methods of --quantize. The numbers are the stored
// values; palette/quantizers.h holds their names and what each one does.
#pragma once

#include <cstddef>

enum class QuantizeMethod : int {
    MedianCut = 0,
    Diversity = 1,
    BlendDiversity = 2,
    Merging = 3,
    Octree = 4,
    NeuQuant = 5,
    KMeans = 6,
};
constexpr size_t QuantizeMethodCount = static_cast<size_t>(QuantizeMethod::KMeans) + 1;
