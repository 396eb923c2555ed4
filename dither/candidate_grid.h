// Nearest mix candidates of opaque colours under the RGB difference, found
// in a few integer comparisons instead of a walk of the search tree. The RGB
// cube is cut into cells of 8x8x8 byte values; each cell keeps the candidates
// that can be nearest to some point in it, listed when the cell is first
// asked for. A query measures those alone, the nearest to the cell first,
// and stops at those that cannot come as near as the best so far. When two
// of them are equally near the grid gives no answer: the tree's walk decides
// such ties.
//
// Cells are listed by whichever thread asks first; a list, once published,
// never changes, so any number of threads may query at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct MixCandidate;

class CandidateGrid {
public:
    explicit CandidateGrid(const std::vector<MixCandidate>& candidates);
    ~CandidateGrid();
    CandidateGrid(const CandidateGrid&) = delete;
    CandidateGrid& operator=(const CandidateGrid&) = delete;

    // The one nearest candidate to the opaque word (alpha byte 0) and its
    // squared distance; false when several are equally near.
    bool Nearest(uint32_t word, unsigned& index, double& distance) const;

private:
    struct Point {
        uint8_t r, g, b;
        uint8_t alpha;  // the query is opaque: its alpha difference is this byte
    };
    // Candidate indices by their nearest distance to the cell, which no
    // query in the cell comes nearer than, then by index.
    using Cell = std::vector<uint32_t>;
    const Cell& CellOf(uint32_t cell) const;

    std::vector<Point> points_;  // one per candidate, in candidate order
    // The same by channel, for the listing of a cell, which measures every
    // candidate: red, green and blue values and the squared alpha byte.
    std::vector<int32_t> red_, green_, blue_, alpha2_;
    mutable std::unique_ptr<std::atomic<const Cell*>[]> cells_;  // null until listed
};
