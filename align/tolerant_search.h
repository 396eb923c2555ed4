// A motion search that needs no exact equality: the frame's luma detail is
// compared with a reference picture by the mean absolute difference, first
// over the whole window at a coarse resolution, then refined level by level
// around the best few coarse minima down to whole pixels.
//
// Lossy compression (JPEG files, frames taken from video) changes nearly
// every colour a little, so the exact aligners find almost no agreement;
// the brightness of detail survives within a few steps, and the true motion
// stays the clear minimum of the difference. Only frame pixels that carry
// detail vote: flat areas match under almost any motion and would dilute
// the difference. Motions are whole pixels; the search never interpolates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "align/luma_pyramid.h"
#include "core/motion.h"

struct TolerantMatch {
    Motion motion;
    unsigned cost = 0;      // mean absolute luma difference, in 1/CostScale luma steps
    unsigned compared = 0;  // detail points that met known reference luma

    static constexpr unsigned CostScale = 16;
};

// The motions searched: every motion within `reach` of `center` in both
// directions (and inside the motion range).
struct SearchWindow {
    Motion center;
    int reach = 0;
};

class TolerantSearch {
public:
    // Levels of the pyramids the search works on; a reference pyramid built
    // with as many levels lets the search start at the coarsest.
    static constexpr unsigned Levels = 4;

    // The frame to place. Its pyramid and detail points are kept until the
    // next call; false when the frame holds too little detail to search with.
    bool SetFrame(const uint32_t* frame, unsigned width, unsigned height);
    const LumaPyramid& framePyramid() const { return frame_; }
    LumaPyramid& framePyramid() { return frame_; }

    // Up to `keep` motions, best (lowest cost) first and all distinct, under
    // which frame pixel (x, y) meets reference pixel (x + dx + offset.dx,
    // y + dy + offset.dy) with the least difference. A motion needs a
    // quarter of the frame's detail points over known reference luma.
    // Empty when nothing overlaps enough. The result does not depend on the
    // number of threads.
    void Search(const LumaPyramid& reference, Motion offset, SearchWindow window, const MotionRange& range,
                size_t keep, std::vector<TolerantMatch>& out);

    // The cost of one motion at full resolution, as Search measures it; a
    // cost of ~0u when the motion overlaps too little known luma.
    TolerantMatch CostOf(const LumaPyramid& reference, Motion offset, Motion motion) const;
    // The same from a reference the caller reads itself: `lumaAt(x, y)` is
    // the reference's luma (or LumaLevel::NoLuma) under frame pixel (x, y)
    // at the motion in question. Reads only every `step`-th of the frame's
    // detail points, so a reference that is costly to render is read a
    // thousand times or so.
    template <typename LumaAt>
    TolerantMatch CostWith(Motion motion, LumaAt lumaAt, size_t step = 1) const;

private:
    struct Point {
        // Left unset: SetFrame makes room for a whole level every frame and
        // reads only the places it wrote.
        Point() {}
        Point(uint16_t px, uint16_t py, int16_t l) : x(px), y(py), luma(l) {}
        uint16_t x, y;
        int16_t luma;
    };
    struct Shift {
        int dx, dy;
    };
    struct Cost {
        unsigned cost = ~0u;  // ~0: too little overlap
        unsigned compared = 0;
    };

    Cost CostAt(unsigned level, const LumaLevel& reference, Shift shift) const;
    static Cost Finish(uint64_t sum, unsigned compared, size_t points);
    // The costs of the shifts (x0 + c, y0 + r) of a cols x rows grid, into
    // costs_[r * cols + c], as CostAt measures them.
    void CostsOnGrid(unsigned level, const LumaLevel& reference, int x0, int y0, int cols, int rows);
    // The costs of shifts_, which holds for each of tracks_ the shifts
    // 2 * track + d for d in `ring` (every offset within `reach`, in some
    // order) or a shift out of bounds, into costs_ in the same order, as
    // CostAt measures them.
    void CostsOfRings(unsigned level, const LumaLevel& reference, const std::vector<Shift>& ring, int reach);

    LumaPyramid frame_;
    std::vector<std::vector<Point>> points_;  // per level: the detail points
    // Working memory of one search, kept so that frames reuse it.
    std::vector<Shift> shifts_;
    std::vector<Cost> costs_;
    std::vector<uint32_t> gridSums_, gridCounts_;  // CostsOnGrid: per shift
    std::vector<size_t> minima_;
    std::vector<Shift> tracks_;
    std::vector<Cost> trackCosts_;
    std::vector<TolerantMatch> found_;
    std::vector<uint8_t> mask_;     // SetFrame: which pixels of a row are detail
    std::vector<int16_t> noLuma_;   // SetFrame: the row below the last one
};

template <typename LumaAt>
TolerantMatch TolerantSearch::CostWith(Motion motion, LumaAt lumaAt, size_t step) const {
    TolerantMatch m;
    m.motion = motion;
    m.cost = ~0u;
    if (points_.empty() || step == 0) return m;
    uint64_t sum = 0;
    unsigned n = 0;
    const std::vector<Point>& points = points_[0];
    for (size_t i = 0; i < points.size(); i += step) {
        const Point& p = points[i];
        const int r = lumaAt(p.x, p.y);
        if (r == LumaLevel::NoLuma) continue;
        sum += static_cast<unsigned>(p.luma > r ? p.luma - r : r - p.luma);
        ++n;
    }
    const Cost c = Finish(sum, n, (points.size() + step - 1) / step);
    m.cost = c.cost;
    m.compared = c.compared;
    return m;
}
