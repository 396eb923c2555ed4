// The frames of an animated GIF as a viewer shows them: every image is drawn
// on the file's logical screen at its offset, with its own or the global
// colour table and its transparent colour leaving what is beneath, and
// before the next one is drawn its area is left, cleared or restored as its
// disposal mode says. Decoded with giflib one image at a time, so only the
// screen and one row are held however long the animation is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decode/stream_damage.h"

struct GifFileType;

class GifAnimation {
public:
    GifAnimation() = default;
    ~GifAnimation();
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Reads the header of the GIF in `file` (from its start; the file stays
    // the caller's and must stay open). False when it cannot be read or
    // announces a screen its data could never fill; `damage` tells why.
    bool Open(FILE* file, StreamDamage& damage);

    // Draws the next image on the screen. False at the end of the file
    // (`damage` empty) or where it is truncated or corrupt (`damage` tells
    // why; the screen then holds a partly drawn image and must not be used).
    bool Advance(StreamDamage& damage);

    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    // The screen, width x height pixel words: opaque colours, and fully
    // transparent black where no image has drawn (or a disposal cleared).
    const uint32_t* screen() const { return screen_.data(); }
    // Copies the screen into width() x height() words.
    bool CopyTo(uint32_t* out, StreamDamage&) const;
    bool lossy() const { return false; }

private:
    struct Area {
        unsigned left = 0, top = 0, width = 0, height = 0;  // clipped to the screen
    };
    void Dispose();
    bool DrawImage(StreamDamage& damage);
    bool Fail(StreamDamage& damage);

    GifFileType* gif_ = nullptr;
    unsigned width_ = 0, height_ = 0;
    std::vector<uint32_t> screen_;
    std::vector<uint32_t> saved_;  // the area under an image whose disposal restores it
    std::vector<uint8_t> row_;
    // From the graphic control extension, for the next image.
    int disposal_ = 0;
    int transparent_ = -1;
    // What the image drawn last asks for before the next one is drawn.
    int pendingDisposal_ = 0;
    Area pendingArea_;
};
