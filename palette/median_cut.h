// Median cut: the colours are split into n boxes of about equal weight, the
// box of largest weight being cut across its widest (luma-weighted) channel
// each time; each box becomes its weighted average colour.
#pragma once

#include "palette/color_histogram.h"

// In place; n >= 1. Leaves the histogram alone when it has at most n colours.
void MedianCut(ColorHistogram& histogram, unsigned n, bool yuv);

// The same without the report line, for methods that start from median cut;
// n must be below the number of colours. Returns the number of boxes made.
unsigned MedianCutQuiet(ColorHistogram& histogram, unsigned n, bool yuv);
