// A video recording as a source of frames: every decoded frame of its best
// video stream, in order.
#pragma once

#include <cstdio>

#include "decode/video_decoder.h"
#include "input/frame_source.h"

class VideoSource : public FrameSource {
public:
    // Takes over the open file.
    explicit VideoSource(FILE* file) : file_(file) {}
    ~VideoSource() override;
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    bool Next(Frame& frame) override;

private:
    bool Stop(const VideoDamage& damage, bool atStart);

    FILE* file_;
    VideoDecoder decoder_;
    bool opened_ = false;
};
