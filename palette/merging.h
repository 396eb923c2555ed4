// Merging: the two closest colours (squared RGB distance, alpha ignored) are
// replaced by their weighted average until n remain. Every step compares all
// pairs, so the cost grows with the cube of the number of colours; the help
// calls it very slow and a last resort.
#pragma once

#include "palette/color_histogram.h"

// In place; n >= 1. Prints one line per step and a result line.
void Merging(ColorHistogram& histogram, unsigned n, bool yuv);
