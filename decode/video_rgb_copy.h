// Decoded video frames whose samples are the colours themselves, 8 bits
// each (what the lossless RGB codecs decode to), copied into pixel words by
// loops of our own: each word takes its pixel's red, green and blue as they
// are, and its transparency from the 8-bit opacity as a PNG's alpha gives it
// (127 - alpha / 2; opaque where the format has no opacity). Exact by
// construction, one pass over the frame, and no conversion to set up.
#pragma once

#include <cstdint>

struct AVFrame;

// Copies `frame` into width x height pixel words when its pixel format is
// one of these; false (nothing written) for any other format.
bool CopyRgbFrame(const AVFrame& frame, uint32_t* out);
