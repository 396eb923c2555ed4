// Octree: the distinct colours are sorted into a colour octree of depth 5
// (one level per top bit of red, green and blue) and the least populated
// branches are pruned until at most n leaves remain; each leaf becomes the
// average of the colours that passed through it. Input weights are ignored
// (every distinct colour counts once) and the output weights count leaves;
// the help text calls the method broken and it is kept for completeness.
#pragma once

#include "palette/color_histogram.h"

// In place; n >= 1. Never leaves more than n colours.
void Octree(ColorHistogram& histogram, unsigned n, bool yuv);
