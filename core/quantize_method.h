// The palette-reduction methods of --quantize and their names. The numbers
// are the stored values and the order of the table.
// Layer: core/, the bottom; includes nothing of the program above it.
#pragma once

enum class QuantizeMethod : int {
    MedianCut = 0,
    Diversity = 1,
    BlendDiversity = 2,
    Merging = 3,
    Octree = 4,
    NeuQuant = 5,
};

// A method is named by its letter (exact) or its name (any case); the name
// is also the one reports print.
struct QuantizeMethodRow {
    const char* letter;
    const char* name;
    QuantizeMethod value;
};

extern const QuantizeMethodRow QuantizeMethodTable[6];

// The name of a method ("MedianCut" ...), "?" for a value outside the table.
const char* QuantizeMethodName(QuantizeMethod method);
