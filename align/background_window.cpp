/*
 * Keeps a picture of the canvas background and, when the rectangle moves, copies the overlap with
 * the last read and fetches just the rest. The new picture is built in a second buffer, then
 * swapped in, and the canvas's write count tells which copied pixels went stale.
 */
#include "align/background_window.h"

#include <algorithm>

namespace {

Canvas::Area Intersection(const Canvas::Area& a, const Canvas::Area& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace

const std::vector<uint32_t>& BackgroundWindow::Read(const Canvas& canvas, long long x, long long y, unsigned width,
                                                    unsigned height) {
    const Canvas::Area now{x, y, x + width, y + height};
    const Canvas::Area old = area_;
    const Canvas::Area kept = Intersection(old, now);
    // Saved before stamp_ is overwritten: ChangedSince below needs the count as of the last read.
    const uint64_t stamp = stamp_;
    stamp_ = canvas.writes();
    area_ = now;
    inPlace_ = false;
    if (canvas_ != &canvas || kept.Empty()) {
        canvas_ = &canvas;
        canvas.GetBackground(static_cast<int>(x), static_cast<int>(y), width, height, picture_);
        return picture_;
    }
    const size_t oldWidth = static_cast<size_t>(old.x1 - old.x0);
    next_.resize(static_cast<size_t>(width) * height);
    uint32_t* out = next_.data();
    const size_t keptWidth = static_cast<size_t>(kept.x1 - kept.x0);
    for (long long r = kept.y0; r < kept.y1; ++r)
        std::copy_n(picture_.data() + static_cast<size_t>(r - old.y0) * oldWidth + (kept.x0 - old.x0), keptWidth,
                    out + static_cast<size_t>(r - y) * width + (kept.x0 - x));
    // A part of the rectangle read afresh; where the canvas has no block the
    // read leaves the pixels alone, so they are cleared first.
    auto read = [&](const Canvas::Area& part) {
        const Canvas::Area a = Intersection(part, now);
        if (a.Empty()) return;
        const unsigned w = static_cast<unsigned>(a.x1 - a.x0), h = static_cast<unsigned>(a.y1 - a.y0);
        uint32_t* at = out + static_cast<size_t>(a.y0 - y) * width + (a.x0 - x);
        for (unsigned r = 0; r < h; ++r) std::fill_n(at + static_cast<size_t>(r) * width, w, NoPixel);
        canvas.GetBackground(static_cast<int>(a.x0), static_cast<int>(a.y0), w, h, at, width);
    };
    // Four strips around the kept part. With a 100x100 rectangle moved from (0, 0) to (10, 5), the
    // top and left ones are empty, the bottom one is 100x5 and the right one 10x95: 1450 pixels
    // instead of 10000.
    read({now.x0, now.y0, now.x1, kept.y0});
    read({now.x0, kept.y1, now.x1, now.y1});
    read({now.x0, kept.y0, kept.x0, kept.y1});
    read({kept.x1, kept.y0, now.x1, kept.y1});
    // Comes after the copy, so that fresh pixels replace the stale ones carried over from the old
    // picture.
    const Canvas::Area changed = canvas.ChangedSince(stamp, kept);
    read(changed);
    picture_.swap(next_);
    inPlace_ = old.x0 == now.x0 && old.y0 == now.y0 && old.x1 == now.x1 && old.y1 == now.y1;
    changed_ = LumaPyramid::Rect{};
    // After a move the same index shows another canvas pixel, so a changed rectangle is given only
    // when all four edges stayed.
    if (inPlace_ && !changed.Empty()) {
        const Canvas::Area a = Intersection(changed, now);
        if (!a.Empty())
            changed_ = LumaPyramid::Rect{static_cast<unsigned>(a.x0 - x), static_cast<unsigned>(a.y0 - y),
                                         static_cast<unsigned>(a.x1 - x), static_cast<unsigned>(a.y1 - y)};
    }
    return picture_;
}
