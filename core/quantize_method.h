// The palette-reduction methods of --quantize. The numbers are the stored
// values and the order of the name table.
#pragma once

enum class QuantizeMethod : int {
    MedianCut = 0,
    Diversity = 1,
    BlendDiversity = 2,
    Merging = 3,
    Octree = 4,
    NeuQuant = 5,
};
