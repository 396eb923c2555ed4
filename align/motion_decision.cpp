#include "align/motion_decision.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Fewer detail pixels than this cannot place a frame: a handful of stray
// pixels. A lone object over sky (a spire's tip) still has several dozen
// and is all that shows where the camera went.
constexpr size_t MinDetailPixels = 16;
// The quick answer stands without asking the canvas alignment when this
// share of the compared detail agrees; a repeated tile's alias leaves the
// objects on it and the room's walls disagreeing, well above 3 %.
constexpr uint64_t NearPerfectPercent = 97;
// A candidate must be voted on by at least this share of the frame's detail
// cells, so that a sliver of chance agreement at the canvas's edge cannot
// outvote a real overlap.
constexpr uint64_t MinCellsPercent = 25;
constexpr unsigned MinCells = 2;
// A challenger replaces the leading candidate only when its cells agree
// more by this many percentage points. Where a scene repeats (a wall of
// identical tiles) an alias can come within a point of the truth by chance;
// the faults this step mends differ by far more.
constexpr uint64_t MarginPercent = 5;
// Below this share at the chosen candidate, nothing the canvas holds looks
// like the frame (every colour changed, as in a fade): the frame is not
// placed by its content.
constexpr uint64_t SupportedPercent = 25;

bool ShareAtLeast(const MotionSupport& s, uint64_t percent) {
    return s.votes * 100 >= percent * s.cells * MotionSupport::CellVote;
}

// A frame whose detail fits into a single cell (a lone object over sky)
// still places itself by that cell.
uint64_t CellsNeeded(size_t detailCells) {
    const uint64_t wanted = std::max<uint64_t>(MinCells, detailCells * MinCellsPercent / 100);
    return std::max<uint64_t>(1, std::min<uint64_t>(wanted, detailCells));
}

// Whether `challenger` beats `leader`. They are compared over the cells that
// vote on both: a mean over each one's own overlap would favour a candidate
// that sees only the quiet part of the frame (away from the sprites), a sum
// one that overlaps more of the canvas. Only when they share too few cells
// do their own means decide.
bool Beats(const CellVotes& votes, const std::vector<MotionSupport>& supports, size_t challenger, size_t leader,
           uint64_t needed) {
    const uint16_t* a = votes.of(challenger);
    const uint16_t* b = votes.of(leader);
    uint64_t common = 0, sumA = 0, sumB = 0;
    for (size_t c = 0; c < votes.cells; ++c) {
        if (a[c] == CellVotes::None || b[c] == CellVotes::None) continue;
        ++common;
        sumA += a[c];
        sumB += b[c];
    }
    if (common < needed) {
        const MotionSupport& sa = supports[challenger];
        const MotionSupport& sb = supports[leader];
        common = 1;
        // Means over the two overlaps, brought to a common denominator.
        sumA = sa.votes * sb.cells;
        sumB = sb.votes * sa.cells;
        common = static_cast<uint64_t>(sa.cells) * sb.cells;
    }
    // sumA / common >= sumB / common + margin
    return 100 * sumA >= 100 * sumB + MarginPercent * MotionSupport::CellVote * common;
}

}  // namespace

long long MotionDistance(Motion a, Motion b) {
    return std::llabs(static_cast<long long>(a.dx) - b.dx) + std::llabs(static_cast<long long>(a.dy) - b.dy);
}

// A challenger's cells agree at most fully, so it beats a leader only over
// cells where the leader's mean falls below 100 - MarginPercent; over
// `common` of the leader's cells that mean is at least the mean of its
// `common` worst cells, which only grows with `common`. Fewer than `needed`
// common cells compare the means over all cells, which is no lower. So the
// leader cannot be beaten when the mean of its `needed` worst cells is
// above that limit.
bool FirstHoldsLead(const MotionSupport& first, const uint16_t* cellVotes, size_t cells, size_t detailCells) {
    const uint64_t needed = CellsNeeded(detailCells);
    if (first.cells < needed) return false;
    // The worst cells come from a list kept per thread: a few hundred
    // entries, frame after frame.
    thread_local std::vector<uint16_t> voting;
    voting.clear();
    for (size_t c = 0; c < cells; ++c)
        if (cellVotes[c] != CellVotes::None) voting.push_back(cellVotes[c]);
    if (voting.size() < needed) return false;
    std::nth_element(voting.begin(), voting.begin() + (needed - 1), voting.end());
    uint64_t worst = 0;
    for (size_t k = 0; k < needed; ++k) worst += voting[k];
    return 100 * worst > (100 - MarginPercent) * MotionSupport::CellVote * needed;
}

bool HasDetail(size_t detailPixels) {
    return detailPixels >= MinDetailPixels;
}

bool NearPerfect(const MotionSupport& support, size_t detailCells) {
    return support.cells >= CellsNeeded(detailCells) && ShareAtLeast(support, NearPerfectPercent);
}

MotionChoice ChooseMotion(const std::vector<Motion>& motions, const std::vector<MotionSupport>& supports,
                          const CellVotes& votes, size_t detailCells, Motion previous) {
    const uint64_t needed = CellsNeeded(detailCells);
    MotionChoice choice;
    for (size_t i = 0; i < supports.size(); ++i) {
        if (supports[i].cells < needed) continue;
        if (choice.kind == MotionChoice::NoEvidence) {
            choice = {MotionChoice::Supported, i};
        } else if (Beats(votes, supports, i, choice.index, needed)) {
            choice.index = i;
        }
    }
    // Where the scene repeats, the canvas cannot tell the true motion from
    // its aliases: those that the winner does not clearly beat. The camera
    // then most likely kept moving as it did.
    if (choice.kind == MotionChoice::Supported) {
        const size_t winner = choice.index;
        long long nearest = MotionDistance(motions[winner], previous);
        for (size_t i = 0; i < supports.size(); ++i) {
            if (i == winner || supports[i].cells < needed) continue;
            const long long d = MotionDistance(motions[i], previous);
            if (d < nearest && !Beats(votes, supports, winner, i, needed)) {
                nearest = d;
                choice.index = i;
            }
        }
    }
    if (choice.kind == MotionChoice::Supported && !ShareAtLeast(supports[choice.index], SupportedPercent))
        choice.kind = MotionChoice::Unsupported;
    return choice;
}
