// The YUV colour space in which averages are taken when --yuv is on: the
// one place that converts between it and RGB.
//
// Two precisions exist, and each is what the outputs of its user depend on:
// the pixel averages convert in extended precision (their sums are then kept
// as floats), the delogo blur converts and averages in single precision.
// The two agree to about 1e-7, but not bit for bit: computing the averages
// in the blur's arithmetic would change a few of their results (about 255
// of the 16.7 million colours convert to a different float, and about one
// average in 40000 comes out different), so each keeps its own, side by
// side, with the same coefficients.
#pragma once

#include <cstdint>

struct Yuv {
    long double y, u, v;
};

// Y, U, V of a colour's red, green and blue bytes (0..255), Y in 0..1.
Yuv YuvFromRgb(unsigned red, unsigned green, unsigned blue);

// The colour word (alpha 0) of an averaged Y, U, V. An average outside the
// RGB cube is pulled toward grey at its own brightness: the chroma shrinks by
// 1% per round until the colour fits (at most 1000 rounds, then clamped).
uint32_t RgbFromYuv(double y, double u, double v);

// The same two conversions in single precision, as the blur averages.
struct YuvFloat {
    float y, u, v;
};
YuvFloat YuvFloatFromRgb(unsigned red, unsigned green, unsigned blue);
// Unlike RgbFromYuv, the channels of the 1001st try (after 1000 shrinks) are
// clamped when nothing fits.
uint32_t RgbFromYuvFloat(float y, float u, float v);
