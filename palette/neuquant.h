// NeuQuant (after Dekker, "Kohonen neural networks for optimal colour
// quantization", 1994): a one-dimensional self-organising network of n
// neurons is trained on a shuffled corpus holding every colour as often as
// its weight; the trained neurons are the palette. The shuffle uses the C
// library's rand(), never seeded, the generator the image aligner shares.
#pragma once

#include "palette/color_histogram.h"

// In place; n >= 1. Works in RGB; the result has alpha 0 and counts neurons
// per colour as weights.
void NeuQuant(ColorHistogram& histogram, unsigned n);
