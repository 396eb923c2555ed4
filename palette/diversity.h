// Diversity and blend-diversity: n of the existing colours are picked,
// starting with the most used one, then the colours farthest from all
// picked so far (by ColorCompare), from the eleventh pick on alternating
// with the most used colour not yet picked. Every colour's weight goes to
// its nearest pick. Blend-diversity replaces a pick that stands mostly for
// other colours by a blend of its group.
#pragma once

#include "color/color_info.h"
#include "palette/color_histogram.h"

// In place; n >= 1. With at most n colours prints why nothing is reduced.
void Diversity(ColorHistogram& histogram, unsigned n, const ColorComparer& comparer);
void BlendDiversity(ColorHistogram& histogram, unsigned n, const ColorComparer& comparer, bool yuv);
