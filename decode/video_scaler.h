// A decoded video frame converted to pixel words by libswscale, for the
// pixel formats that no own loop copies (YUV, grey, more than 8 bits a
// sample, ...): point sampling, no dithering and the frame's own colour
// matrix and range (BT.601 and limited range where the stream leaves them
// unset), which is exact for RGB sources. The conversion is set up once and
// again only when the frames' format, size, matrix or range change.
#pragma once

#include <cstdint>

#include "decode/stream_damage.h"

struct AVFrame;
struct SwsContext;

class VideoScaler {
public:
    VideoScaler() = default;
    ~VideoScaler();
    VideoScaler(const VideoScaler&) = delete;
    VideoScaler& operator=(const VideoScaler&) = delete;

    // Converts `frame` into width x height pixel words. False when the
    // conversion cannot be set up for its format.
    bool CopyTo(const AVFrame& frame, uint32_t* out, StreamDamage& damage);

private:
    SwsContext* scaler_ = nullptr;
    // What the scaler was set up for.
    int format_ = -1, width_ = 0, height_ = 0, space_ = -1, range_ = -1;
};
