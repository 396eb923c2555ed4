#include "canvas/canvas.h"

#include <algorithm>
#include <cstdio>

namespace {

// Floor division by 256 that also works below zero; the canvas starts far
// from zero, so this only matters for frames that drift that far.
inline int BlockOf(int coordinate) { return coordinate >> 8; }
inline unsigned InBlock(int coordinate) { return static_cast<unsigned>(coordinate) & 0xFFu; }

// The part of [start, start + length) that falls into block `b` of the same axis.
struct Span {
    unsigned first, count;  // in-block start and length
    unsigned offset;        // distance from `start` to the span's first pixel
};
inline Span SpanIn(int b, int start, unsigned length) {
    const int lastCoord = start + static_cast<int>(length) - 1;
    const unsigned first = (b == BlockOf(start)) ? InBlock(start) : 0;
    const unsigned last = (b == BlockOf(lastCoord)) ? InBlock(lastCoord) : 255;
    const unsigned offset = static_cast<unsigned>(b * 256 + static_cast<int>(first) - start);
    return {first, last - first + 1, offset};
}

}  // namespace

void Canvas::Reset() {
    frameCounter_ = 0;
    std::fputs(" Resetting\n", stderr);
    blocks_.clear();
    origo_ = Point{};
    bounds_ = Bounds{};
}

void Canvas::PlaceFrame(const uint32_t* frame, unsigned width, unsigned height, Motion motion) {
    std::fprintf(stderr, "[frame%5u] Motion(%d,%d), Origo(%d,%d)\n", frameCounter_, motion.dx, motion.dy,
                 origo_.x, origo_.y);
    origo_.x += motion.dx;
    origo_.y += motion.dy;
    const int px = origo_.x, py = origo_.y;
    const int right = px + static_cast<int>(width), bottom = py + static_cast<int>(height);
    if (frameCounter_ == 0) {
        bounds_ = Bounds{px, py, right, bottom};
    } else {
        bounds_.xmin = std::min(bounds_.xmin, px);
        bounds_.ymin = std::min(bounds_.ymin, py);
        bounds_.xmax = std::max(bounds_.xmax, right);
        bounds_.ymax = std::max(bounds_.ymax, bottom);
    }
    PutPixels(frame, px, py, width, height, frameCounter_);
}

void Canvas::PutPixels(const uint32_t* frame, int x, int y, unsigned width, unsigned height,
                       unsigned frameNumber) {
    if (width == 0 || height == 0) return;
    const int lastRow = BlockOf(y + static_cast<int>(height) - 1);
    const int lastCol = BlockOf(x + static_cast<int>(width) - 1);
    for (int r = BlockOf(y); r <= lastRow; ++r) {
        const Span rows = SpanIn(r, y, height);
        BlockRow& row = blocks_[r];
        for (int c = BlockOf(x); c <= lastCol; ++c) {
            const Span cols = SpanIn(c, x, width);
            Block& block = row[c];
            block.storage.EnsureCreated(*pixels_);
            block.changed = true;
            const uint32_t* source = frame + static_cast<size_t>(rows.offset) * width + cols.offset;
            block.storage->PutRect(frameNumber, source, width, cols.first, rows.first, cols.count, rows.count);
        }
    }
}

std::vector<uint32_t> Canvas::GetPicture(int method, unsigned frameNumber, int x, int y, unsigned width,
                                         unsigned height) const {
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height, NoPixel);
    if (width == 0 || height == 0) return picture;
    const int lastRow = BlockOf(y + static_cast<int>(height) - 1);
    const int lastCol = BlockOf(x + static_cast<int>(width) - 1);
    for (auto rowIt = blocks_.lower_bound(BlockOf(y)); rowIt != blocks_.end() && rowIt->first <= lastRow; ++rowIt) {
        const Span rows = SpanIn(rowIt->first, y, height);
        const BlockRow& row = rowIt->second;
        for (auto it = row.lower_bound(BlockOf(x)); it != row.end() && it->first <= lastCol; ++it) {
            if (!it->second.storage) continue;
            const Span cols = SpanIn(it->first, x, width);
            uint32_t* destination = picture.data() + static_cast<size_t>(rows.offset) * width + cols.offset;
            it->second.storage->GetRect(method, frameNumber, destination, width, cols.first, rows.first,
                                        cols.count, rows.count);
        }
    }
    return picture;
}

void Canvas::FinishFrame() {
    std::printf("/*%5u*/ %d,%d,\n", frameCounter_, origo_.x - bounds_.xmin, origo_.y - bounds_.ymin);
    std::fflush(stdout);
    ++frameCounter_;
}
