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
constexpr uint64_t StandOutPercent = 12;
constexpr uint64_t MostlyPercent = 50;
constexpr uint64_t StandOutFactor = 3;

// Detail that contradicts a candidate: a cell in which this share of the
// compared detail or more disagrees. Game art repeats tile by tile, and an
// alias of the true motion agrees as well as the truth on every tile but the
// few that hold something unique, where it falls short by about the unique
// object's part of the cell.
constexpr unsigned ContradictionGap = MotionSupport::CellVote / 32;
// In a tie, a candidate voted on by fewer than 1/EvidenceFactor of the
// cells of another one left in the tie is left out.
constexpr uint64_t EvidenceFactor = 2;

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

// Whether a candidate below SupportedPercent still stands out of all others
// that take part: at least StandOutPercent agree, and StandOutFactor times
// the share of any other. Big sprites that cover most of the frame's detail
// leave the background's cells the only ones that agree, and those agree
// only under the true motion; a fade agrees nowhere, and after a cut all
// candidates agree alike by chance.
bool StandsOut(const std::vector<MotionSupport>& supports, size_t chosen, uint64_t needed) {
    const MotionSupport& c = supports[chosen];
    if (!ShareAtLeast(c, StandOutPercent)) return false;
    for (size_t i = 0; i < supports.size(); ++i) {
        const MotionSupport& o = supports[i];
        if (i == chosen || o.cells < needed) continue;
        // c.votes / c.cells >= StandOutFactor * o.votes / o.cells
        if (c.votes * o.cells < StandOutFactor * o.votes * c.cells) return false;
    }
    return true;
}

// The candidate that leads once all are taken in order, before ties are
// broken.
MotionChoice Lead(const std::vector<MotionSupport>& supports, const CellVotes& votes, uint64_t needed) {
    MotionChoice choice;
    for (size_t i = 0; i < supports.size(); ++i) {
        if (supports[i].cells < needed) continue;
        if (choice.kind == MotionChoice::NoEvidence) {
            choice = {MotionChoice::Supported, i};
        } else if (Beats(votes, supports, i, choice.index, needed)) {
            choice.index = i;
        }
    }
    return choice;
}

}  // namespace

Outvoted::Outvoted(const MotionSupport& first, const uint16_t* firstVotes, const std::vector<uint8_t>& mayVote,
                   size_t detailCells)
    : first_(firstVotes), mayVote_(mayVote.data()), firstVotes_(static_cast<int64_t>(first.votes)),
      firstCells_(first.cells), needed_(static_cast<int64_t>(CellsNeeded(detailCells))) {
    const int64_t full = MotionSupport::CellVote, margin = MarginPercent * MotionSupport::CellVote;
    for (size_t c = 0; c < mayVote.size(); ++c) {
        if (!mayVote[c]) continue;
        if (firstVotes[c] == CellVotes::None) {
            ++start_.openAlone;
        } else {
            ++start_.openShared;
            start_.open += 100 * full + margin - 100 * int64_t{firstVotes[c]};
        }
    }
}

// The state: over the cells checked so far, `cells` and `votes` are the
// challenger's, `common` those it shares with the first and `sum` the first's
// lead there (100 times its vote, less the challenger's and the margin, cell
// by cell); of the cells still open, `openShared` are voted on by the first
// and `openAlone` are not, and `open` is the most the shared ones can take
// off the first's lead (where the challenger's vote is full).
bool Outvoted::Settled(State& s, size_t cell, uint16_t vote) const {
    const int64_t full = MotionSupport::CellVote, margin = MarginPercent * MotionSupport::CellVote;
    const uint16_t first = first_[cell];
    if (mayVote_[cell]) {
        if (first == CellVotes::None) {
            --s.openAlone;
        } else {
            --s.openShared;
            s.open -= 100 * full + margin - 100 * int64_t{first};
        }
        if (vote != CellVotes::None) {
            ++s.cells;
            s.votes += vote;
            if (first != CellVotes::None) {
                ++s.common;
                s.sum += 100 * int64_t{first} - 100 * int64_t{vote} - margin;
            }
        }
    }
    const int64_t common = s.common, shared = s.openShared, alone = s.openAlone;
    // Too few cells to take part, however the open ones vote.
    if (s.cells + shared + alone < needed_) return true;
    // Enough common cells: the first's lead over them, at worst.
    const bool overCommon = common + shared < needed_ || s.sum - s.open >= 0;
    // Too few: the means over each one's own cells, the challenger's at its
    // highest, with as many open cells fully agreeing as keep the common
    // ones too few (fewer of them would only lower its mean).
    bool overOwn = common >= needed_;
    if (!overOwn) {
        const int64_t more = alone + std::min(shared, needed_ - 1 - common);
        const int64_t cells = s.cells + more, votes = s.votes + full * more;
        overOwn = cells < needed_ ||
                  100 * firstVotes_ * cells >= 100 * votes * firstCells_ + margin * firstCells_ * cells;
    }
    return overCommon && overOwn;
}

bool ChoiceHoldsWithout(const MotionChoice& choice, const std::vector<MotionSupport>& supports,
                        const CellVotes& votes, size_t detailCells) {
    if (choice.kind != MotionChoice::Supported || !SupportedAlone(supports[choice.index])) return false;
    const MotionChoice lead = Lead(supports, votes, CellsNeeded(detailCells));
    return lead.kind == MotionChoice::Supported && lead.index == 0;
}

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
//
// A challenger farther from the last motion could still take a tie from a
// leader that detail contradicts somewhere, when nothing contradicts the
// challenger: such a leader is never taken to hold.
bool FirstHoldsLead(const MotionSupport& first, const uint16_t* cellVotes, size_t cells, size_t detailCells) {
    const uint64_t needed = CellsNeeded(detailCells);
    if (first.cells < needed) return false;
    if (AnyCellContradicts(cellVotes, cells)) return false;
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

bool SteadyOutweighs(const MotionSupport& steady, const uint16_t* steadyVotes, const uint16_t* chosenVotes,
                     size_t cells, size_t detailCells) {
    return steady.cells > 0 && !TakesPart(steady, detailCells) && !AnyCellContradicts(steadyVotes, cells) &&
           AnyCellContradicts(chosenVotes, cells);
}

bool TakesPart(const MotionSupport& support, size_t detailCells) {
    return support.cells >= CellsNeeded(detailCells);
}

bool SupportedAlone(const MotionSupport& support) {
    return ShareAtLeast(support, SupportedPercent);
}

bool MostlyAgrees(const MotionSupport& support) {
    return ShareAtLeast(support, MostlyPercent);
}

bool HasDetail(size_t detailPixels) {
    return detailPixels >= MinDetailPixels;
}

bool NearPerfect(const MotionSupport& support, size_t detailCells) {
    return support.cells >= CellsNeeded(detailCells) && ShareAtLeast(support, NearPerfectPercent);
}

bool AnyCellContradicts(const uint16_t* cellVotes, size_t cells) {
    for (size_t c = 0; c < cells; ++c)
        if (cellVotes[c] != CellVotes::None && cellVotes[c] + ContradictionGap <= MotionSupport::CellVote) return true;
    return false;
}

MotionChoice ChooseMotion(const std::vector<Motion>& motions, const std::vector<MotionSupport>& supports,
                          const CellVotes& votes, size_t detailCells, Motion previous) {
    const uint64_t needed = CellsNeeded(detailCells);
    // The tied candidates, a few dozen entries frame after frame.
    thread_local std::vector<size_t> tied;
    MotionChoice choice = Lead(supports, votes, needed);
    // Where the scene repeats, the canvas cannot tell the true motion from
    // its aliases by their shares: the candidates that the winner does not
    // clearly beat are tied with it. A repetition's alias puts the objects
    // that make a place unique where they do not belong, so detail
    // contradicts it in their cells, and it does not win a tie against a
    // candidate that nothing contradicts. Where sprites contradict every
    // candidate alike, or nothing contradicts any, the camera most likely
    // kept moving as it did: the one nearest the last motion wins.
    if (choice.kind == MotionChoice::Supported) {
        const size_t winner = choice.index;
        tied.clear();
        tied.push_back(winner);
        for (size_t i = 0; i < supports.size(); ++i)
            if (i != winner && supports[i].cells >= needed && !Beats(votes, supports, winner, i, needed))
                tied.push_back(i);
        bool anyClean = false;
        for (const size_t t : tied) anyClean |= !AnyCellContradicts(votes.of(t), votes.cells);
        // Of those left, one that the frame's detail agrees with over far
        // fewer cells than another says less: where a pattern repeats, an
        // alias that puts most of the frame on ground the canvas has never
        // held agrees only because little of it is compared.
        unsigned mostCells = 0;
        for (const size_t t : tied)
            if (!anyClean || !AnyCellContradicts(votes.of(t), votes.cells))
                mostCells = std::max(mostCells, supports[t].cells);
        long long nearest = -1;
        for (const size_t t : tied) {
            if (anyClean && AnyCellContradicts(votes.of(t), votes.cells)) continue;
            if (uint64_t{supports[t].cells} * EvidenceFactor < mostCells) continue;
            const long long d = MotionDistance(motions[t], previous);
            if (nearest < 0 || d < nearest) {
                nearest = d;
                choice.index = t;
            }
        }
    }
    if (choice.kind == MotionChoice::Supported && !ShareAtLeast(supports[choice.index], SupportedPercent) &&
        !StandsOut(supports, choice.index, needed))
        choice.kind = MotionChoice::Unsupported;
    return choice;
}
