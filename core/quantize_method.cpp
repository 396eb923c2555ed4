/*
 * Lists palette-reduction methods with letter and name, and turns a method back into its name.
 */
#include "core/quantize_method.h"

const QuantizeMethodRow QuantizeMethodTable[6] = {
    {"m", "MedianCut", QuantizeMethod::MedianCut}, {"d", "Diversity", QuantizeMethod::Diversity},
    {"b", "BlendDiversity", QuantizeMethod::BlendDiversity}, {"g", "Merging", QuantizeMethod::Merging},
    {"o", "Octree", QuantizeMethod::Octree}, {"q", "NeuQuant", QuantizeMethod::NeuQuant},
};

const char* QuantizeMethodName(QuantizeMethod method) {
    // Matches on the stored value, not the position, so row order does not affect the result.
    for (const QuantizeMethodRow& row : QuantizeMethodTable)
        if (row.value == method) return row.name;
    return "?";
}
