// The decision step after the aligners: which of the motions they offer is
// the one the canvas supports. Both aligners can be confidently wrong (flat
// areas and margins that agree with anything, tiles that repeat, sprites
// that move together); a motion is only trusted when the frame's detail
// agrees with what the canvas already holds there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "align/motion_check.h"

// A frame with fewer detail pixels than this says nothing about where the
// camera is (one colour, a fade's last step, transparent but for a few
// pixels).
bool HasDetail(size_t detailPixels);

// The quick aligner's answer is taken at once when this well supported,
// unless AnyCellContradicts it.
bool NearPerfect(const MotionSupport& support, size_t detailCells);

// Whether detail contradicts a candidate (`cellVotes`: its vote in each of
// the `cells` cells): some cell agrees clearly less than fully, where a
// sprite moved or where a repetition's alias puts an object of the place
// where it does not belong. In a tie it loses to a candidate that nothing
// contradicts.
bool AnyCellContradicts(const uint16_t* cellVotes, size_t cells);

// Whether a candidate with this support takes part in ChooseMotion: enough
// of the frame's detail cells vote on it.
bool TakesPart(const MotionSupport& support, size_t detailCells);

// Whether a candidate's own share of agreeing votes is enough for the
// choice to be Supported, without standing out of the others.
bool SupportedAlone(const MotionSupport& support);

// Whether most of the detail compared under a candidate agrees: more than
// a chance match over a few cells of new ground.
bool MostlyAgrees(const MotionSupport& support);

struct MotionChoice {
    enum Kind {
        Supported,    // `index` is the best-supported candidate
        NoEvidence,   // no candidate overlaps enough detail: keep the aligners' answer
        Unsupported,  // the canvas contradicts every candidate (a fade, a cut): stay put
    } kind = NoEvidence;
    size_t index = 0;
};

// Picks among candidates by their supports and cell votes; the first is the
// aligners' own answer. Only candidates voted on by at least a quarter of
// the frame's detail cells take part. They are taken in order, and each
// replaces the leading one when its cells agree clearly more (over the
// cells both see), so the aligners' answer stands unless another beats it
// by a clear margin. Of the candidates that it does not beat by that margin
// (itself included), those that AnyCellContradicts are left out unless all
// are, and the one nearest `previous` wins. A frame whose chosen candidate
// has less than a quarter of its votes agreeing is Unsupported, unless it
// stands out: 12 % or more, and three times any other's share.
MotionChoice ChooseMotion(const std::vector<Motion>& motions, const std::vector<MotionSupport>& supports,
                          const CellVotes& votes, size_t detailCells, Motion previous);

// The proof, told a challenger's cell votes as its check completes them,
// that the first candidate (fully checked, and taking part) beats it by the
// margin over the cells both see whatever its unchecked cells hold (each of
// them may vote, fully agreeing, or not at all), or that it cannot take
// part: then it neither beats the first nor ties with it, and while the
// first leads it cannot change the choice. The bound is exact for both of
// Beats' cases, the common cells' and, when they may be too few, the
// candidates' own means.
class Outvoted : public CheckCutoff {
public:
    // `mayVote`: per cell, whether it has detail enough to vote at all.
    Outvoted(const MotionSupport& first, const uint16_t* firstVotes, const std::vector<uint8_t>& mayVote,
             size_t detailCells);
    State Start() const override { return start_; }
    bool Settled(State& state, size_t cell, uint16_t vote) const override;

private:
    const uint16_t* first_;
    const uint8_t* mayVote_;
    int64_t firstVotes_, firstCells_, needed_;
    State start_;
};

// Whether `choice`, made with the candidates that Outvoted cut left out (no
// cells, no votes), is the one made with them: the first candidate led
// throughout, so that none of them could take the lead, and the chosen one
// is supported by its own share, so that no other's share is asked.
bool ChoiceHoldsWithout(const MotionChoice& choice, const std::vector<MotionSupport>& supports,
                        const CellVotes& votes, size_t detailCells);

// Whether the camera's steady motion (`steady`, `steadyVotes`) is to be
// taken instead of the chosen candidate (`chosenVotes`): at the steady
// motion the frame's detail overlaps too little of the canvas to take part,
// but what it overlaps agrees, while detail contradicts the chosen one.
bool SteadyOutweighs(const MotionSupport& steady, const uint16_t* steadyVotes, const uint16_t* chosenVotes,
                     size_t cells, size_t detailCells);

// Whether the first candidate, given its support and its cell votes, wins
// ChooseMotion against any others that lie no nearer to `previous` than it
// does, whatever their votes: it takes part, and even its worst quarter of
// cells agrees too well for any challenger to beat it by the margin. Then
// only the candidates nearer to `previous` (MotionDistance) need checking;
// the others can be left out (no cells, no votes) without changing the
// choice.
bool FirstHoldsLead(const MotionSupport& first, const uint16_t* cellVotes, size_t cells, size_t detailCells);

// How far two motions lie apart, as the choice between aliases measures it.
long long MotionDistance(Motion a, Motion b);
