// An animated GIF as a source of frames, one per image, each the whole
// logical screen as a viewer shows it at that moment.
#pragma once

#include <cstdio>

#include "decode/gif_animation.h"
#include "input/frame_source.h"

class GifSource : public FrameSource {
public:
    // Takes over the open file.
    explicit GifSource(FILE* file) : file_(file) {}
    ~GifSource() override;
    GifSource(const GifSource&) = delete;
    GifSource& operator=(const GifSource&) = delete;

    bool Next(Frame& frame) override;

private:
    bool Stop(const GifDamage& damage, bool atStart);

    FILE* file_;
    GifAnimation animation_;
    bool opened_ = false;
};
