// The canvas background over a rectangle that moves with the camera, kept
// from read to read. Only what lies outside the last read rectangle and
// what the canvas wrote since (Canvas::ChangedSince) is read again: from
// frame to frame the rectangle moves by the camera's motion and the canvas
// changes only under the last frame, while a read of the whole rectangle
// renders every pixel (an average takes three divisions).
#pragma once

#include <cstdint>
#include <vector>

#include "align/luma_pyramid.h"
#include "canvas/canvas.h"

class BackgroundWindow {
public:
    // The background of width x height pixels at canvas (x, y), row by row,
    // as Canvas::GetBackground gives it; valid until the next Read.
    const std::vector<uint32_t>& Read(const Canvas& canvas, long long x, long long y, unsigned width,
                                      unsigned height);
    // The next read reads everything.
    void Forget() { canvas_ = nullptr; }

    // Whether the last Read kept the rectangle of the one before it, in
    // which case its picture differs from that one's only within `changed`
    // (in the picture's own coordinates; empty when nothing changed).
    bool KeptInPlace(LumaPyramid::Rect& changed) const {
        changed = changed_;
        return inPlace_;
    }

private:
    std::vector<uint32_t> picture_, next_;
    const Canvas* canvas_ = nullptr;  // null: picture_ holds nothing to keep
    Canvas::Area area_;
    uint64_t stamp_ = 0;  // the canvas's write count at the last read
    bool inPlace_ = false;
    LumaPyramid::Rect changed_;
};
