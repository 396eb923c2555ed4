// The quantisers of --quantize: per method its letter and name and the
// function that reduces a histogram with it.
#pragma once

#include "core/choice_table.h"
#include "core/quantize_method.h"
#include "palette/color_histogram.h"

struct ReduceOptions;

// Reduces `histogram` in place to at most `size` colours (size >= 1).
using ReduceFunction = void (*)(ColorHistogram& histogram, unsigned size, const ReduceOptions& options);

// A method is named by its letter (exact) or its name (any case); the name
// is also the one reports print.
struct Quantizer : NamedChoice<QuantizeMethod> {
    ReduceFunction reduce;
};

// In value order.
extern const Quantizer QuantizerTable[QuantizeMethodCount];
