#include "dither/candidate_grid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/pixel_word.h"
#include "dither/dither_palette.h"

namespace {

constexpr uint32_t kCells = 32 * 32 * 32;

// Squared distances from a value to the nearest and the farthest end of [lo, lo + 7].
inline int32_t Near2(int32_t v, int32_t lo) {
    const int32_t d = std::max(std::max(lo - v, v - lo - 7), 0);
    return d * d;
}
inline int32_t Far2(int32_t v, int32_t lo) {
    const int32_t d = std::max(v - lo, lo + 7 - v);
    return d * d;
}

// The smallest farthest distance of any candidate from the cell at (r0, g0,
// b0), and then every candidate's nearest distance to it: loops without
// branches over the channels, several candidates per instruction where the
// processor has wider ones.
__attribute__((target_clones("avx2", "default"))) int32_t
FarthestBound(const int32_t* __restrict red, const int32_t* __restrict green, const int32_t* __restrict blue,
              const int32_t* __restrict alpha2, size_t n, int32_t r0, int32_t g0, int32_t b0) {
    int32_t bound = INT32_MAX;
    for (size_t i = 0; i < n; ++i)
        bound = std::min(bound, Far2(red[i], r0) + Far2(green[i], g0) + Far2(blue[i], b0) + alpha2[i]);
    return bound;
}
__attribute__((target_clones("avx2", "default"))) void
NearDistances(const int32_t* __restrict red, const int32_t* __restrict green, const int32_t* __restrict blue,
              const int32_t* __restrict alpha2, size_t n, int32_t r0, int32_t g0, int32_t b0,
              int32_t* __restrict near2) {
    for (size_t i = 0; i < n; ++i)
        near2[i] = Near2(red[i], r0) + Near2(green[i], g0) + Near2(blue[i], b0) + alpha2[i];
}

}  // namespace

CandidateGrid::CandidateGrid(const std::vector<MixCandidate>& candidates)
    : cells_(new std::atomic<const Cell*>[kCells]) {
    for (uint32_t c = 0; c < kCells; ++c) cells_[c].store(nullptr, std::memory_order_relaxed);
    points_.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const uint32_t w = candidates[i].colour.word;
        points_.push_back({static_cast<uint8_t>(RedOf(w)), static_cast<uint8_t>(GreenOf(w)),
                           static_cast<uint8_t>(BlueOf(w)), static_cast<uint8_t>(AlphaOf(w))});
        const Point& p = points_.back();
        red_.push_back(p.r);
        green_.push_back(p.g);
        blue_.push_back(p.b);
        alpha2_.push_back(int32_t(p.alpha) * p.alpha);
    }
}

CandidateGrid::~CandidateGrid() {
    for (uint32_t c = 0; c < kCells; ++c) delete cells_[c].load(std::memory_order_relaxed);
}

// A candidate belongs to the cell when its nearest distance to the cell is
// no more than the smallest farthest distance of any candidate: every point
// of the cell has some candidate that near, so the others can never be the
// nearest, nor tie with it.
const CandidateGrid::Cell& CandidateGrid::CellOf(uint32_t cell) const {
    if (const Cell* listed = cells_[cell].load(std::memory_order_acquire)) return *listed;
    const int32_t r0 = static_cast<int32_t>(cell >> 10) * 8, g0 = static_cast<int32_t>((cell >> 5) & 31) * 8,
                  b0 = static_cast<int32_t>(cell & 31) * 8;
    const size_t n = points_.size();
    const int32_t bound =
        FarthestBound(red_.data(), green_.data(), blue_.data(), alpha2_.data(), n, r0, g0, b0);
    // The members, sorted as one number each: the distance (never negative)
    // above the index. The distances are measured a slice at a time, so
    // that no thread keeps room for all the candidates.
    std::vector<uint64_t> keys;
    constexpr size_t Slice = 1024;
    int32_t near2[Slice];
    for (size_t first = 0; first < n; first += Slice) {
        const size_t count = std::min(Slice, n - first);
        NearDistances(red_.data() + first, green_.data() + first, blue_.data() + first, alpha2_.data() + first,
                      count, r0, g0, b0, near2);
        for (size_t k = 0; k < count; ++k)
            if (near2[k] <= bound) keys.push_back(static_cast<uint64_t>(near2[k]) << 32 | (first + k));
    }
    std::sort(keys.begin(), keys.end());
    auto made = std::make_unique<Cell>();
    made->reserve(keys.size());
    for (const uint64_t key : keys) made->push_back(static_cast<uint32_t>(key & 0xFFFFFFFFu));
    made->shrink_to_fit();
    // Two threads may list the same cell; the first to publish wins.
    const Cell* expected = nullptr;
    if (cells_[cell].compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *expected;
}

bool CandidateGrid::Nearest(uint32_t word, unsigned& index, double& distance) const {
    const int32_t r = static_cast<int32_t>(RedOf(word)), g = static_cast<int32_t>(GreenOf(word)),
                  b = static_cast<int32_t>(BlueOf(word));
    const Cell& cell = CellOf(static_cast<uint32_t>(r >> 3) << 10 | static_cast<uint32_t>(g >> 3) << 5 |
                              static_cast<uint32_t>(b >> 3));
    int32_t best = INT32_MAX;
    uint32_t bestIndex = 0;
    bool tie = false;
    const Point* points = points_.data();
    const int32_t r0 = r & ~7, g0 = g & ~7, b0 = b & ~7;
    for (const uint32_t i : cell) {
        const Point& p = points[i];
        // No later candidate comes nearer to the cell than this one: none
        // can beat or tie the best.
        if (Near2(p.r, r0) + Near2(p.g, g0) + Near2(p.b, b0) + p.alpha * p.alpha > best) break;
        const int32_t dr = r - p.r, dg = g - p.g, db = b - p.b;
        const int32_t d = dr * dr + dg * dg + db * db + p.alpha * p.alpha;
        if (d < best) {
            best = d;
            bestIndex = i;
            tie = false;
        } else if (d == best) {
            tie = true;
        }
    }
    if (tie || cell.empty()) return false;
    index = bestIndex;
    distance = static_cast<double>(best);
    return true;
}
