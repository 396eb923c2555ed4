// K-means: the median-cut palette of the same size, refined by weighted
// k-means over the histogram in OkLab, where the distances it minimises are
// close to perceived ones. The measure is the weighted sum of squared
// distances, except that in the dense part of the palette a colour that
// covers no flat area costs nothing within up to one just-noticeable
// difference of its centre (palette/kmeans.cpp says why). Every round can only lower
// that sum from the seed's, so the result is never worse than median cut by
// that measure (up to the final rounding to 8-bit channels). Deterministic:
// the same histogram gives the same palette on any number of threads.
#pragma once

#include "palette/color_histogram.h"

// In place; n >= 1. Leaves the histogram alone when it has at most n colours.
// `yuv` applies to the median-cut seed only. The centres are opaque (alpha
// 0), as the boxes of median cut are.
void KMeans(ColorHistogram& histogram, unsigned n, bool yuv);
