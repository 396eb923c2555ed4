// The YUV colour space in which averages are taken when --yuv is on.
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
