#include "align/tolerant_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/parallel_rows.h"

namespace {

// A pixel is detail when it differs this much from its right or lower
// neighbour. JPEG noise at quality 75 stays within a few luma steps on flat
// colour; the coarser levels average the noise away but also soften edges.
constexpr int DetailContrast[TolerantSearch::Levels] = {12, 8, 6, 6};
// Enough points to tell motions apart; taking every k-th beyond this keeps a
// large frame's search as cheap as a small one's.
constexpr size_t MaxPoints[TolerantSearch::Levels] = {4096, 4096, 2048, 1024};
// A level with fewer detail points says too little to search on.
constexpr size_t MinPoints = 48;
// Refinement looks this far around the doubled coarser answer: the
// coarsest level may be one step off, which is two at the next one; below
// that every level starts from an answer exact at its own resolution, which
// doubled is at most one step off.
constexpr int FirstRefineReach = 2;
constexpr int RefineReach = 1;
constexpr int MaxRingSide = 2 * std::max(FirstRefineReach, RefineReach) + 1;
// Luma values side by side, as both searches read a stretch of a reference
// row: the shifts of a grid row, the row of a refined square.
constexpr int LaneCount = 8;
typedef int16_t SignedLanes __attribute__((vector_size(2 * LaneCount)));
typedef uint16_t Lanes __attribute__((vector_size(2 * LaneCount)));
static_assert(MaxRingSide <= LaneCount, "a square's row fits the lanes");
Lanes AsUnsigned(SignedLanes v) {
    Lanes u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
// A difference is at most 255: the 16-bit sums of this many points cannot
// overflow.
constexpr size_t PointsPerBlock = 256;
static_assert(255 * PointsPerBlock <= 0xFFFF, "a block's sums fit 16 bits");
// The smallest side of a pyramid level.
constexpr unsigned MinSide = 16;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

bool TolerantSearch::SetFrame(const uint32_t* frame, unsigned width, unsigned height) {
    points_.resize(Levels);
    for (unsigned l = 0; l < Levels; ++l) points_[l].clear();
    // Points keep 16-bit coordinates; no screenshot comes near that size.
    if (width > 0xFFFF || height > 0xFFFF) {
        frame_.Build(frame, 0, 0, 1, MinSide);
        return false;
    }
    frame_.Build(frame, width, height, Levels, MinSide);
    for (unsigned l = 0; l < frame_.levels(); ++l) {
        const LumaLevel& level = frame_.level(l);
        std::vector<Point>& points = points_[l];
        const int contrast = DetailContrast[l];
        const unsigned w = level.width, h = level.height;
        // A large level is read on every few rows only: a fraction of its
        // pixels already holds more detail than is kept.
        const unsigned rowStep = std::max<size_t>(1, static_cast<size_t>(w) * h / (8 * MaxPoints[l]));
        // Room for every pixel; growing a vector of points never clears it.
        points.resize(static_cast<size_t>(w) * h);
        if (mask_.size() < w) mask_.resize(w);
        if (noLuma_.size() < w) noLuma_.assign(w, LumaLevel::NoLuma);
        uint8_t* mask = mask_.data();
        size_t n = 0;
        for (unsigned y = 0; y < h; y += rowStep) {
            const int16_t* row = level.luma.data() + static_cast<size_t>(y) * w;
            const int16_t* below = y + 1 < h ? row + w : noLuma_.data();
            // First which pixels are detail, for the whole row at once and
            // without a branch (noisy pictures are detail in no order a
            // predictor could learn); NoLuma (-1) is the only negative value.
            auto differs = [contrast](int v, int c) { return (c >= 0) & (std::abs(v - c) >= contrast); };
            for (unsigned x = 0; x + 1 < w; ++x) {
                const int v = row[x];
                mask[x] = static_cast<uint8_t>((v >= 0) & (differs(v, row[x + 1]) | differs(v, below[x])));
            }
            if (w > 0) mask[w - 1] = static_cast<uint8_t>((row[w - 1] >= 0) & differs(row[w - 1], below[w - 1]));
            // Then every pixel is written and the count moves on only for
            // detail.
            for (unsigned x = 0; x < w; ++x) {
                points[n] = Point{static_cast<uint16_t>(x), static_cast<uint16_t>(y), row[x]};
                n += mask[x];
            }
        }
        points.resize(n);
        if (points.size() > MaxPoints[l]) {
            const size_t step = (points.size() + MaxPoints[l] - 1) / MaxPoints[l];
            size_t kept = 0;
            for (size_t i = 0; i < points.size(); i += step) points[kept++] = points[i];
            points.resize(kept);
        }
    }
    return points_[0].size() >= MinPoints;
}

TolerantSearch::Cost TolerantSearch::CostAt(unsigned level, const LumaLevel& reference, Shift shift) const {
    const std::vector<Point>& points = points_[level];
    const int16_t* luma = reference.luma.data();
    const unsigned w = reference.width, h = reference.height;
    uint64_t sum = 0;
    unsigned n = 0;
    for (const Point& p : points) {
        const unsigned rx = static_cast<unsigned>(p.x + shift.dx), ry = static_cast<unsigned>(p.y + shift.dy);
        if (rx >= w || ry >= h) continue;
        const int r = luma[static_cast<size_t>(ry) * w + rx];
        if (r == LumaLevel::NoLuma) continue;
        sum += static_cast<unsigned>(std::abs(p.luma - r));
        ++n;
    }
    return Finish(sum, n, points.size());
}

TolerantSearch::Cost TolerantSearch::Finish(uint64_t sum, unsigned compared, size_t points) {
    const size_t needed = std::max(MinPoints / 2, points / 4);
    Cost c;
    c.compared = compared;
    if (compared >= needed && compared > 0) c.cost = static_cast<unsigned>(sum * TolerantMatch::CostScale / compared);
    return c;
}

TolerantMatch TolerantSearch::CostOf(const LumaPyramid& reference, Motion offset, Motion motion) const {
    TolerantMatch m;
    m.motion = motion;
    m.cost = ~0u;
    if (reference.levels() == 0 || points_.empty() || points_[0].size() < MinPoints) return m;
    const Cost c = CostAt(0, reference.level(0), Shift{motion.dx + offset.dx, motion.dy + offset.dy});
    m.cost = c.cost;
    m.compared = c.compared;
    return m;
}

// Row by row of the grid: the shifts of a row differ only in x, so a point
// meets all of them along one stretch of one reference row, read in steps
// of LaneCount values. The row's shifts are counted in chunks of up to
// ChunkVectors such steps, whose 16-bit counts stay in registers over a
// block of PointsPerBlock points and are then added to the row's totals;
// the sums are the very ones CostAt makes.
void TolerantSearch::CostsOnGrid(unsigned level, const LumaLevel& reference, int x0, int y0, int cols, int rows) {
    constexpr int ChunkVectors = 4;
    constexpr int ChunkColumns = ChunkVectors * LaneCount;
    const size_t shifts = static_cast<size_t>(cols) * rows;
    costs_.assign(shifts, Cost{});
    gridSums_.assign(shifts, 0);
    gridCounts_.assign(shifts, 0);
    const std::vector<Point>& points = points_[level];
    const int16_t* luma = reference.luma.data();
    const ptrdiff_t size = static_cast<ptrdiff_t>(reference.luma.size());
    const int w = static_cast<int>(reference.width);
    const unsigned h = reference.height;
    const bool team = static_cast<unsigned long>(shifts) * points.size() >= PixelsForTeam;
#pragma omp parallel for schedule(static) if (team)
    for (int r = 0; r < rows; ++r) {
        uint32_t* sum = gridSums_.data() + static_cast<size_t>(r) * cols;
        uint32_t* compared = gridCounts_.data() + static_cast<size_t>(r) * cols;
        const int dy = y0 + r;
        for (int c0 = 0; c0 < cols; c0 += ChunkColumns) {
            const int width = std::min(cols - c0, ChunkColumns);
            auto chunk = [&](auto vectorCount) {
                constexpr int Vectors = decltype(vectorCount)::value;
                Lanes blockSums[Vectors] = {}, blockCounts[Vectors] = {};
                size_t inBlock = 0;
                auto flush = [&] {
                    for (int c = 0; c < width; ++c) {
                        sum[c0 + c] += blockSums[c / LaneCount][c % LaneCount];
                        compared[c0 + c] += blockCounts[c / LaneCount][c % LaneCount];
                    }
                    for (int v = 0; v < Vectors; ++v) blockSums[v] = blockCounts[v] = Lanes{};
                    inBlock = 0;
                };
                for (const Point& p : points) {
                    const unsigned ry = static_cast<unsigned>(p.y + dy);
                    if (ry >= h) continue;
                    // Shift x0 + c0 + c meets reference column start + c,
                    // which must lie in [0, w); the lanes beyond the chunk's
                    // width read whatever follows and are not counted.
                    const int start = p.x + x0 + c0;
                    const ptrdiff_t at = static_cast<ptrdiff_t>(ry) * w + start;
                    if (start >= 0 && start + width <= w && at + Vectors * LaneCount <= size) {
                        const SignedLanes l = SignedLanes{} + static_cast<int16_t>(p.luma);
                        for (int v = 0; v < Vectors; ++v) {
                            SignedLanes value;
                            std::memcpy(&value, luma + at + v * LaneCount, sizeof value);
                            const SignedLanes known = value != LumaLevel::NoLuma;  // all ones or zero
                            const SignedLanes d = l - value, sign = d >> 15;
                            blockSums[v] += AsUnsigned(((d ^ sign) - sign) & known);
                            blockCounts[v] -= AsUnsigned(known);
                        }
                    } else {
                        const int first = std::max(0, -start), last = std::min(width, w - start);
                        const int l = p.luma;
                        for (int c = first; c < last; ++c) {
                            const int value = luma[at + c];
                            const bool known = value != LumaLevel::NoLuma;
                            blockSums[c / LaneCount][c % LaneCount] +=
                                static_cast<uint16_t>(known ? std::abs(l - value) : 0);
                            blockCounts[c / LaneCount][c % LaneCount] += known;
                        }
                    }
                    if (++inBlock == PointsPerBlock) flush();
                }
                flush();
            };
            if (width <= LaneCount)
                chunk(std::integral_constant<int, 1>{});
            else if (width <= 2 * LaneCount)
                chunk(std::integral_constant<int, 2>{});
            else
                chunk(std::integral_constant<int, ChunkVectors>{});
        }
        for (int c = 0; c < cols; ++c)
            costs_[static_cast<size_t>(r) * cols + c] = Finish(sum[c], compared[c], points.size());
    }
}

// A track's ring is a square of shifts around one centre, so a point meets
// all of them in one small square of the reference: each track's points are
// read once and the whole square is counted from them, instead of once per
// shift, and the sums are again the ones CostAt makes.
void TolerantSearch::CostsOfRings(unsigned level, const LumaLevel& reference, const std::vector<Shift>& ring,
                                  int reach) {
    const int side = std::min(2 * reach + 1, MaxRingSide);
    const size_t perTrack = static_cast<size_t>(side) * side;
    const int tracks = static_cast<int>(tracks_.size());
    gridSums_.assign(tracks_.size() * perTrack, 0);
    gridCounts_.assign(tracks_.size() * perTrack, 0);
    const std::vector<Point>& points = points_[level];
    const int16_t* luma = reference.luma.data();
    const int w = static_cast<int>(reference.width), h = static_cast<int>(reference.height);
    const bool team = static_cast<unsigned long>(shifts_.size()) * points.size() >= PixelsForTeam;
#pragma omp parallel for schedule(static) if (team)
    for (int t = 0; t < tracks; ++t) {
        // Counted here and stored once at the end: the squares of other
        // threads lie in the same cache lines. Both counts of a shift in one
        // word: the compared points in the upper half, the sum of their
        // differences (below 2^32) in the lower.
        uint64_t counts[MaxRingSide * MaxRingSide] = {};
        // A point well inside the reference meets each row of its square in
        // one read of Lanes values, of which the first `side` count, into
        // 16-bit lanes that a block of PointsPerBlock points cannot fill.
        Lanes blockSums[MaxRingSide] = {}, blockCounts[MaxRingSide] = {};
        size_t inBlock = 0;
        auto flush = [&] {
            for (int r = 0; r < side; ++r) {
                for (int c = 0; c < side; ++c)
                    counts[r * side + c] += (uint64_t{blockCounts[r][c]} << 32) | blockSums[r][c];
                blockSums[r] = Lanes{};
                blockCounts[r] = Lanes{};
            }
            inBlock = 0;
        };
        const int x0 = 2 * tracks_[t].dx - reach, y0 = 2 * tracks_[t].dy - reach;
        // A square of fixed side is counted in full steps; only points near
        // the reference's sides need the bounds of each shift.
        auto count = [&](auto sideConstant) {
            // 0: the square's side known only now.
            const int Side = decltype(sideConstant)::value > 0 ? decltype(sideConstant)::value : side;
            for (const Point& p : points) {
                const int left = p.x + x0, top = p.y + y0;
                const ptrdiff_t at = static_cast<ptrdiff_t>(top) * w + left;
                if (left >= 0 && left + LaneCount <= w && top >= 0 && top + Side <= h) {
                    const SignedLanes l = SignedLanes{} + static_cast<int16_t>(p.luma);
                    for (int r = 0; r < Side; ++r) {
                        SignedLanes v;
                        std::memcpy(&v, luma + at + static_cast<ptrdiff_t>(r) * w, sizeof v);
                        const SignedLanes known = v != LumaLevel::NoLuma;  // all ones or zero
                        const SignedLanes d = l - v, sign = d >> 15;
                        blockSums[r] += AsUnsigned(((d ^ sign) - sign) & known);
                        blockCounts[r] -= AsUnsigned(known);
                    }
                    if (++inBlock == PointsPerBlock) flush();
                    continue;
                }
                const int l = p.luma;
                auto add = [&](int k, int v) {
                    const uint64_t both = (uint64_t{1} << 32) | static_cast<uint32_t>(std::abs(l - v));
                    counts[k] += v != LumaLevel::NoLuma ? both : 0u;
                };
                const int first = std::max(0, -left), last = std::min(Side, w - left);
                for (int r = std::max(0, -top); r < std::min(Side, h - top); ++r)
                    for (int c = first; c < last; ++c) add(r * Side + c, luma[at + static_cast<ptrdiff_t>(r) * w + c]);
            }
        };
        if (side == 2 * FirstRefineReach + 1)
            count(std::integral_constant<int, 2 * FirstRefineReach + 1>{});
        else if (side == 2 * RefineReach + 1)
            count(std::integral_constant<int, 2 * RefineReach + 1>{});
        else
            count(std::integral_constant<int, 0>{});
        flush();
        for (size_t k = 0; k < perTrack; ++k) {
            gridSums_[t * perTrack + k] = static_cast<uint32_t>(counts[k]);
            gridCounts_[t * perTrack + k] = static_cast<uint32_t>(counts[k] >> 32);
        }
    }
    costs_.assign(shifts_.size(), Cost{});
    for (size_t t = 0; t < tracks_.size(); ++t)
        for (size_t k = 0; k < ring.size(); ++k) {
            const size_t i = t * ring.size() + k;
            // Shifts left out of the search stay at Cost{}, as CostAt
            // leaves a shift that meets no point.
            if (shifts_[i].dx != 2 * tracks_[t].dx + ring[k].dx || shifts_[i].dy != 2 * tracks_[t].dy + ring[k].dy)
                continue;
            const size_t g = t * perTrack + static_cast<size_t>(ring[k].dy + reach) * side + (ring[k].dx + reach);
            costs_[i] = Finish(gridSums_[g], gridCounts_[g], points.size());
        }
}

void TolerantSearch::Search(const LumaPyramid& reference, Motion offset, SearchWindow window,
                            const MotionRange& range, size_t keep, std::vector<TolerantMatch>& out) {
    out.clear();
    if (keep == 0 || frame_.levels() == 0 || reference.levels() == 0 || points_[0].size() < MinPoints) return;
    unsigned top = std::min(frame_.levels(), reference.levels()) - 1;
    while (top > 0 && points_[top].size() < MinPoints) --top;
    // A small window is searched whole at a finer level.
    while (top > 0 && (window.reach >> top) < 2) --top;

    // Coarse: every shift (motion plus offset) of the window at level `top`,
    // one step of slack on each side for the rounding.
    const int scale = 1 << top;
    const int cx = window.center.dx + offset.dx, cy = window.center.dy + offset.dy;
    const int x0 = FloorDiv(cx - window.reach, scale) - 1, x1 = FloorDiv(cx + window.reach, scale) + 1;
    const int y0 = FloorDiv(cy - window.reach, scale) - 1, y1 = FloorDiv(cy + window.reach, scale) + 1;
    const int cols = x1 - x0 + 1, rows = y1 - y0 + 1;
    shifts_.clear();
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) shifts_.push_back({x, y});
    CostsOnGrid(top, reference.level(top), x0, y0, cols, rows);

    // The local minima of the coarse costs, lowest first; on a plateau of
    // equal costs only the first in grid order counts.
    std::vector<size_t>& minima = minima_;
    minima.clear();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const size_t i = static_cast<size_t>(r) * cols + c;
            const unsigned v = costs_[i].cost;
            if (v == ~0u) continue;
            bool minimum = true;
            for (int nr = std::max(r - 1, 0); nr <= std::min(r + 1, rows - 1) && minimum; ++nr)
                for (int nc = std::max(c - 1, 0); nc <= std::min(c + 1, cols - 1); ++nc) {
                    const size_t j = static_cast<size_t>(nr) * cols + nc;
                    if (j == i) continue;
                    if (costs_[j].cost < v || (costs_[j].cost == v && j < i)) {
                        minimum = false;
                        break;
                    }
                }
            if (minimum) minima.push_back(i);
        }
    std::stable_sort(minima.begin(), minima.end(),
                     [&](size_t a, size_t b) { return costs_[a].cost < costs_[b].cost; });
    if (minima.size() > keep) minima.resize(keep);
    tracks_.clear();
    for (size_t i : minima) tracks_.push_back(shifts_[i]);
    std::vector<Cost>& trackCosts = trackCosts_;
    trackCosts.resize(tracks_.size());
    for (size_t t = 0; t < minima.size(); ++t) trackCosts[t] = costs_[minima[t]];

    // Refine each coarse minimum level by level. Neighbours are tried from
    // the middle outwards, so that of equal costs the nearest one wins.
    auto ring = [](int reach) {
        std::vector<Shift> r;
        for (int y = -reach; y <= reach; ++y)
            for (int x = -reach; x <= reach; ++x) r.push_back({x, y});
        std::stable_sort(r.begin(), r.end(), [](Shift a, Shift b) {
            return std::max(std::abs(a.dx), std::abs(a.dy)) < std::max(std::abs(b.dx), std::abs(b.dy));
        });
        return r;
    };
    static const std::vector<Shift> firstRing = ring(FirstRefineReach), laterRing = ring(RefineReach);
    for (int level = static_cast<int>(top) - 1; level >= 0; --level) {
        const std::vector<Shift>& ring = level == static_cast<int>(top) - 1 ? firstRing : laterRing;
        shifts_.clear();
        for (const Shift& t : tracks_)
            for (const Shift& d : ring) {
                const Shift s{2 * t.dx + d.dx, 2 * t.dy + d.dy};
                const Motion m{s.dx - offset.dx, s.dy - offset.dy};
                const bool allowed = level > 0 || (std::abs(m.dx - window.center.dx) <= window.reach &&
                                                   std::abs(m.dy - window.center.dy) <= window.reach &&
                                                   range.Contains(m));
                // Out of bounds: a shift no frame pixel can meet.
                shifts_.push_back(allowed ? s : Shift{1 << 20, 1 << 20});
            }
        CostsOfRings(static_cast<unsigned>(level), reference.level(static_cast<unsigned>(level)), ring,
                     level == static_cast<int>(top) - 1 ? FirstRefineReach : RefineReach);
        size_t kept = 0;
        for (size_t t = 0; t < tracks_.size(); ++t) {
            size_t best = t * ring.size();
            for (size_t k = 1; k < ring.size(); ++k)
                if (costs_[t * ring.size() + k].cost < costs_[best].cost) best = t * ring.size() + k;
            if (costs_[best].cost == ~0u) continue;
            tracks_[kept] = shifts_[best];
            trackCosts[kept] = costs_[best];
            ++kept;
        }
        tracks_.resize(kept);
        trackCosts.resize(kept);
    }

    found_.clear();
    for (size_t t = 0; t < tracks_.size(); ++t) {
        const Motion m{tracks_[t].dx - offset.dx, tracks_[t].dy - offset.dy};
        if (top == 0 && !(std::abs(m.dx - window.center.dx) <= window.reach &&
                          std::abs(m.dy - window.center.dy) <= window.reach && range.Contains(m)))
            continue;
        bool seen = false;
        for (const TolerantMatch& f : found_) seen = seen || (f.motion.dx == m.dx && f.motion.dy == m.dy);
        if (!seen) found_.push_back({m, trackCosts[t].cost, trackCosts[t].compared});
    }
    std::stable_sort(found_.begin(), found_.end(),
                     [](const TolerantMatch& a, const TolerantMatch& b) { return a.cost < b.cost; });
    out = found_;
}
