#include "align/frame_aligner.h"

#include <algorithm>

#include "align/image_aligner.h"
#include "align/motion_decision.h"
#include "canvas/canvas.h"

namespace {

// Game art repeats with tile periods of 16, 32 or 64 pixels, and an aligner
// that locks onto a repetition is off by a multiple of the period. The
// aligners' answers are therefore also tried shifted by these amounts, which
// also reaches jumps beyond the quick aligner's window.
// The quick aligner's window is +-37 pixels, so its answer may be a
// repetition as far as a jump of 80 beyond it: three steps; the canvas
// alignment's answer sees the whole canvas and needs fewer.
constexpr int AliasStep = 32;
constexpr int QuickAliasReach = 3;   // steps in each direction
constexpr int CanvasAliasReach = 2;
// Over flat colour with little detail both aligners can miss a small move
// entirely; the detail itself is searched for near the last motion and
// near the aligners' answer.
constexpr int SearchReach = 8;
constexpr size_t SearchKept = 4;
// A frame that nothing on offer agrees with may have jumped beyond the quick
// aligner's window onto ground that the canvas holds only along one of its
// edges. The canvas alignment proposes a motion only where one of its
// features (one per RefScale cell) lands in the frame, and a small frame
// holds few of them: along such an edge often none. Its detail is then
// searched for around the last frame, this far in each direction (two
// alias steps beyond the quick aligner's window), keeping the best few.
// A larger frame holds features enough for the canvas alignment to propose
// such a jump itself, and a search this wide over all its detail would cost
// more than the rest of its decision (it would run at most frames of a
// scene with moving sprites, which no candidate fully explains).
constexpr int JumpReach = 128;
constexpr size_t JumpKept = 16;
constexpr unsigned JumpSearchCellsAtMost = 16;

}  // namespace

FrameAligner::FrameAligner(const AlignSettings& settings)
    : settings_(&settings), canvasAligner_(settings), lossyAligner_(settings) {
    check_.ShareWith(&side_);
    silent_.MotionVectorRange = settings.MotionVectorRange;
    silent_.RefScale = settings.RefScale;
    silent_.Verbosity = 0;
}

void FrameAligner::Reset() {
    previousFrame_.clear();
    previousFrame_.shrink_to_fit();
    canvasAligner_ = CanvasAligner(*settings_);
    lastMotion_ = Motion{};
    lossyAligner_.Reset();
    canvasLossy_ = false;
    steady_.Reset();
    lastWhole_ = false;
}

Motion FrameAligner::AlignLossy(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height) {
    canvasLossy_ = true;
    const LossyAligner::Result r = lossyAligner_.Align(canvas, frame, width, height, lastMotion_);
    // A frame without detail stays where the last one was.
    lastMotion_ = r.found ? r.motion : Motion{};
    return lastMotion_;
}

void FrameAligner::AddCandidate(Motion m) {
    if (CandidateIndex(m) == candidates_.size() && settings_->MotionVectorRange.Contains(m)) candidates_.push_back(m);
}

size_t FrameAligner::CandidateIndex(Motion m) const {
    size_t i = 0;
    while (i < candidates_.size() && (candidates_[i].dx != m.dx || candidates_[i].dy != m.dy)) ++i;
    return i;
}

Motion FrameAligner::Align(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height,
                           bool lossy) {
    if (lossy || canvasLossy_) return AlignLossy(canvas, frame, width, height);
    // The canvas alignment may run beside the decision; it reads the canvas
    // and the frame, so it is done before the caller places the frame, and
    // what it threw is thrown here.
    Motion motion;
    side_.WaitAfter([&] { motion = Decide(canvas, frame, width, height); });
    return motion;
}

Motion FrameAligner::CanvasMotion(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height) {
    if (!side_.running()) return canvasAligner_.Align(canvas, frame, width, height);
    side_.Wait();
    return canvasAhead_;
}

Motion FrameAligner::Decide(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height) {
    const size_t words = static_cast<size_t>(width) * height;
    const size_t detail = check_.Prepare(frame, width, height);
    if (!HasDetail(detail)) {
        // Nothing in the frame shows where the camera is: leave it where the
        // last frame was, and keep comparing the next frame with one that
        // can be recognised.
        steady_.SkippedBlank();
        return Motion{};
    }
    // The canvas alignment depends on nothing the quick aligner finds: where
    // it will be needed, because the quick aligner cannot run or because the
    // last frame needed it too, it runs beside the quick aligner and the
    // first checks (on an empty canvas it has nothing to do).
    const bool quickCanRun = !settings_->NoFastAlign && previousFrame_.size() == words;
    if ((!quickCanRun || lastWhole_) && !canvas.blocks().empty())
        side_.Start([this, &canvas, frame, width, height] {
            canvasAhead_ = canvasAligner_.Align(canvas, frame, width, height);
        });
    if (lastWhole_) check_.CoverAround(canvas, lastMotion_, SearchReach);
    lastWhole_ = false;

    Motion answer;  // what the two aligners alone would have decided
    bool quickAnswer = false;
    bool quickRan = false;
    Motion quick;
    if (quickCanRun) {
        const AlignerResult fast =
            ImageAligner(*settings_, previousFrame_.data(), width, height, frame, width, height, lastMotion_);
        quickRan = true;
        quick = fast.motion;
        if (!fast.uncertain) {
            MeasureFirst(canvas, fast.motion);
            if (NearPerfect(firstSupport_[0], check_.detailCells()) &&
                !AnyCellContradicts(firstVotes_.of(0), firstVotes_.cells) && !LastMotionFitsToo(canvas, fast.motion))
                return Keep(frame, width, height, fast.motion);
            answer = fast.motion;
            quickAnswer = true;
        } else if (lossyAligner_.LooksLossy(frame, width, height, previousFrame_.data())) {
            // Unsure, perhaps because the frames come from a lossy source,
            // such as a video, even when saved losslessly.
            return AlignLossy(canvas, frame, width, height);
        }
    }

    // When the aligners' answer leads beyond challenge and lies where the
    // camera kept moving, no other candidate can be nearer to that, so none
    // can change the choice: nothing else needs to be found or checked.
    if (quickAnswer && FirstHolds() && MotionDistance(answer, lastMotion_) == 0)
        return Keep(frame, width, height, answer);
    // The quick answer stands unproven: the whole decision follows. What of
    // it does not depend on the canvas alignment (the searches near the last
    // motion and the answer, the checks of the candidates found without
    // it) is done while that still runs beside.
    Motion carried;
    const bool carrying = steady_.Carried(carried);
    early_.clear();
    searchedEarly_ = false;
    if (quickAnswer && CutsCandidates()) {
        SearchNear(canvas, answer);
        searchedEarly_ = true;
        auto offer = [&](Motion m) {
            if (MotionDistance(m, answer) == 0 || !settings_->MotionVectorRange.Contains(m)) return;
            for (const Motion& e : early_)
                if (MotionDistance(e, m) == 0) return;
            early_.push_back(m);
        };
        offer(quick);
        offer(lastMotion_);
        offer(Motion{});
        if (carrying) offer(carried);
        for (const std::vector<Motion>& found : nearSearched_)
            for (const Motion& m : found) offer(m);
        for (int sy = -QuickAliasReach; sy <= QuickAliasReach; ++sy)
            for (int sx = -QuickAliasReach; sx <= QuickAliasReach; ++sx)
                offer(Motion{quick.dx + sx * AliasStep, quick.dy + sy * AliasStep});
        CheckCut(canvas, early_, carrying ? &carried : nullptr, earlySupports_, earlyVotes_, earlyCut_);
    }
    const Motion canvasMotion = CanvasMotion(canvas, frame, width, height);
    if (!quickAnswer) {
        answer = canvasMotion;
        MeasureFirst(canvas, answer);
        if (FirstHolds() && MotionDistance(answer, lastMotion_) == 0) return Keep(frame, width, height, answer);
    }
    // Not proven at once: let the canvas judge between everything offered.
    // The aligners' own answer is listed first so that it wins every tie.
    candidates_.clear();
    candidates_.push_back(answer);
    if (quickRan) AddCandidate(quick);
    for (const Motion& m : canvasAligner_.ranked()) AddCandidate(m);
    // Where the previous frame is not to be compared with, the quick
    // aligner looks at the canvas under the last frame instead, silently:
    // where the canvas alignment finds nothing (a pattern of a few tiles,
    // whose features repeat too often to be proposed), it still finds a
    // repetition of the place, which the aliases below reach.
    Motion nearCanvas = canvasMotion;
    bool nearCanvasSure = false;
    if (settings_->NoFastAlign && !canvas.blocks().empty()) {
        const Canvas::Point o = canvas.origo();
        canvas.GetBackground(o.x, o.y, width, height, under_);
        const AlignerResult near = ImageAligner(silent_, under_.data(), width, height, frame, width, height, lastMotion_);
        nearCanvas = near.motion;
        nearCanvasSure = !near.uncertain;
        AddCandidate(nearCanvas);
    }
    AddCandidate(lastMotion_);
    AddCandidate(Motion{});
    if (carrying) AddCandidate(carried);
    if (!searchedEarly_) SearchNear(canvas, answer);
    for (const std::vector<Motion>& found : nearSearched_)
        for (const Motion& m : found) AddCandidate(m);
    const struct {
        Motion base;
        int reach;
    } aliased[] = {{quickRan ? quick : nearCanvas, QuickAliasReach}, {canvasMotion, CanvasAliasReach}};
    for (const auto& a : aliased)
        for (int sy = -a.reach; sy <= a.reach; ++sy)
            for (int sx = -a.reach; sx <= a.reach; ++sx)
                AddCandidate(Motion{a.base.dx + sx * AliasStep, a.base.dy + sy * AliasStep});
    // (On an empty canvas every frame gets this far, and says nothing
    // about the next.)
    lastWhole_ = !canvas.blocks().empty();
    const bool cut = CheckCandidatesCut(canvas, carrying ? &carried : nullptr);
    MotionChoice choice = ChooseMotion(candidates_, supports_, votes_, check_.detailCells(), lastMotion_);
    if (cut && !ChoiceHoldsWithout(choice, supports_, votes_, check_.detailCells())) {
        // The candidates cut short might matter after all: they are checked
        // whole.
        rest_.clear();
        restIndex_.clear();
        for (size_t i = 0; i < candidates_.size(); ++i)
            if (cut_[i]) {
                rest_.push_back(candidates_[i]);
                restIndex_.push_back(i);
            }
        check_.CheckAll(canvas, rest_, restSupports_, restVotes_);
        for (size_t k = 0; k < rest_.size(); ++k) {
            supports_[restIndex_[k]] = restSupports_[k];
            std::copy_n(restVotes_.of(k), votes_.cells, votes_.votes.begin() + restIndex_[k] * votes_.cells);
        }
        choice = ChooseMotion(candidates_, supports_, votes_, check_.detailCells(), lastMotion_);
    }
    const size_t last = CandidateIndex(lastMotion_);
    const bool lastTakesPart = last < candidates_.size() && TakesPart(supports_[last], check_.detailCells());
    const unsigned cells =
        (width / std::max(settings_->RefScale.x, 1u)) * (height / std::max(settings_->RefScale.y, 1u));
    if (Motion steady; cells <= JumpSearchCellsAtMost && choice.kind != MotionChoice::Supported &&
                       (lastTakesPart || !(carrying || steady_.Steady(steady)))) {
        // Not while the camera scrolls steadily (or kept its steady motion
        // through frames without detail) onto ground the canvas has never
        // held: at the last motion such a frame's detail overlaps too
        // little of the canvas to take part, and it kept moving as it did.
        // A found motion is taken only when most of what it compares
        // agrees: the search finds the best of a great many motions, and
        // over a fade or after a cut the best still agrees by chance
        // somewhere.
        const size_t offered = candidates_.size();
        check_.Search(canvas, lastMotion_, JumpReach, JumpKept, searched_);
        for (const Motion& m : searched_) AddCandidate(m);
        if (candidates_.size() > offered) {
            CheckCandidates(canvas, offered);
            const MotionChoice jump =
                ChooseMotion(candidates_, supports_, votes_, check_.detailCells(), lastMotion_);
            if (jump.kind == MotionChoice::Supported && jump.index >= offered && MostlyAgrees(supports_[jump.index]))
                choice = jump;
        }
    }

    switch (choice.kind) {
    case MotionChoice::Unsupported:
        // Nothing the canvas holds looks like the frame: every colour
        // changed (a fade), or the camera cut to a place never seen. After
        // a cut the frames still agree with each other, and the quick
        // answer stands; a fading frame agrees with nothing and stays where
        // the last frame was. Either way the next frame is compared with
        // this one, so that the frames after a cut follow each other.
        // Where the camera was scrolling steadily, though, a frame whose
        // detail is all sprites over flat sky (the background's own detail
        // only entering at an edge, where the canvas holds nothing yet) is
        // just as unsupported, and the quick aligner, which matches the
        // flat sky anywhere (here or against the canvas), follows the
        // sprites: the camera most likely kept moving as it did. A fading
        // frame leaves the quick aligner unsure.
        if (Motion steady; (quickAnswer || nearCanvasSure) && steady_.Steady(steady)) answer = steady;
        else if (!quickAnswer) answer = Motion{};
        break;
    case MotionChoice::Supported:
        answer = candidates_[choice.index];
        // New ground entering at the frame's edge, where the canvas holds
        // little yet: at the camera's steady motion the frame agrees with
        // all the canvas it overlaps, too little to take part; a candidate
        // that moves the frame onto ground the canvas has seen overlaps
        // more, and detail contradicts it there.
        if (Motion steady; steady_.Steady(steady) && MotionDistance(steady, lastMotion_) == 0) {
            const size_t s = CandidateIndex(steady);
            if (s < candidates_.size() && s != choice.index &&
                SteadyOutweighs(supports_[s], votes_.of(s), votes_.of(choice.index), votes_.cells,
                                check_.detailCells()))
                answer = steady;
        }
        break;
    case MotionChoice::NoEvidence:
        break;
    }
    if (carrying && (choice.kind != MotionChoice::Supported || !MostlyAgrees(supports_[choice.index]))) {
        // The camera kept its steady motion through frames that showed
        // nothing; unless the canvas can say otherwise at that motion (or
        // agrees clearly with another), it is where the frame lies, and the
        // next frame moves on from it as the camera did before.
        const size_t at = CandidateIndex(carried);
        if (at < candidates_.size() && !TakesPart(supports_[at], check_.detailCells())) {
            previousFrame_.assign(frame, frame + words);
            lastMotion_ = steady_.steady();
            steady_.PlacedCarried();
            return carried;
        }
    }
    return Keep(frame, width, height, answer);
}

Motion FrameAligner::Keep(const uint32_t* frame, unsigned width, unsigned height, Motion motion) {
    previousFrame_.assign(frame, frame + static_cast<size_t>(width) * height);
    lastMotion_ = motion;
    steady_.Placed(motion);
    return motion;
}

// A frame whose detail agrees as well wherever it is moved along a line (a
// straight edge over flat floor) agrees just as well at the last motion:
// the quick answer is then only one of many the frame cannot tell apart,
// and the camera most likely kept moving as it did. Such a frame is left to
// the whole decision, in which the last motion wins the tie.
bool FrameAligner::LastMotionFitsToo(const Canvas& canvas, Motion answer) {
    if (MotionDistance(answer, lastMotion_) == 0) return false;
    lastMotionList_.assign(1, lastMotion_);
    check_.CheckAll(canvas, lastMotionList_, lastSupport_, lastVotes_);
    return NearPerfect(lastSupport_[0], check_.detailCells()) && !AnyCellContradicts(lastVotes_.of(0), lastVotes_.cells);
}

void FrameAligner::MeasureFirst(const Canvas& canvas, Motion m) {
    firstMotion_.assign(1, m);
    check_.CheckAll(canvas, firstMotion_, firstSupport_, firstVotes_);
}

bool FrameAligner::FirstHolds() const {
    return FirstHoldsLead(firstSupport_[0], firstVotes_.of(0), firstVotes_.cells, check_.detailCells());
}

// Every candidate's support, or, when the first (already measured) leads
// beyond challenge, only those of the candidates nearer to the last motion:
// the others are left out as if they overlapped nothing, which cannot change
// the choice.
void FrameAligner::CheckCandidates(const Canvas& canvas, size_t from) {
    const bool firstHolds = FirstHolds();
    if (!firstHolds && from == 0) {
        check_.CheckAll(canvas, candidates_, supports_, votes_);
        return;
    }
    // When the first holds, only candidates nearer the last motion than it
    // can change the choice; the others stay unchecked.
    const long long reach = firstHolds ? MotionDistance(candidates_[0], lastMotion_) : 0;
    nearer_.clear();
    nearerIndex_.clear();
    for (size_t i = std::max<size_t>(from, firstHolds ? 1 : 0); i < candidates_.size(); ++i) {
        if (firstHolds && MotionDistance(candidates_[i], lastMotion_) >= reach) continue;
        nearer_.push_back(candidates_[i]);
        nearerIndex_.push_back(i);
    }
    const size_t cells = from == 0 ? firstVotes_.cells : votes_.cells;
    if (from == 0) {
        supports_.assign(candidates_.size(), MotionSupport{});
        votes_.cells = cells;
        votes_.votes.assign(candidates_.size() * cells, CellVotes::None);
        supports_[0] = firstSupport_[0];
        std::copy_n(firstVotes_.of(0), cells, votes_.votes.begin());
    } else {
        supports_.resize(candidates_.size(), MotionSupport{});
        votes_.votes.resize(candidates_.size() * cells, CellVotes::None);
    }
    if (nearer_.empty()) return;
    check_.CheckAll(canvas, nearer_, nearerSupports_, nearerVotes_);
    for (size_t k = 0; k < nearer_.size(); ++k) {
        supports_[nearerIndex_[k]] = nearerSupports_[k];
        std::copy_n(nearerVotes_.of(k), cells, votes_.votes.begin() + nearerIndex_[k] * cells);
    }
}

// The searches for the frame's detail near the last motion and near the
// answer (once when they are the same).
void FrameAligner::SearchNear(const Canvas& canvas, Motion answer) {
    check_.Search(canvas, lastMotion_, SearchReach, SearchKept, nearSearched_[0]);
    if (MotionDistance(answer, lastMotion_) == 0)
        nearSearched_[1].clear();
    else
        check_.Search(canvas, answer, SearchReach, SearchKept, nearSearched_[1]);
}

// Whether the candidates' checks may be cut short by what the first's
// support proves (Outvoted): it is measured, does not hold the lead beyond
// challenge, and takes part. Where it is chosen with a share too small to
// be supported alone, it must stand out of every other candidate, and that
// asks each one's whole support: nothing is cut.
bool FrameAligner::CutsCandidates() const {
    return !FirstHolds() && TakesPart(firstSupport_[0], check_.detailCells()) && SupportedAlone(firstSupport_[0]);
}

// The motions checked, each cut short once the first outvotes it, but the
// last motion and `carried`, whose supports are asked after the choice.
void FrameAligner::CheckCut(const Canvas& canvas, const std::vector<Motion>& motions, const Motion* carried,
                            std::vector<MotionSupport>& supports, CellVotes& votes, std::vector<uint8_t>& cut) {
    whole_.assign(motions.size(), 0);
    for (size_t k = 0; k < motions.size(); ++k)
        whole_[k] = MotionDistance(motions[k], lastMotion_) == 0 ||
                    (carried && MotionDistance(motions[k], *carried) == 0);
    const Outvoted outvoted(firstSupport_[0], firstVotes_.of(0), check_.cellsThatMayVote(), check_.detailCells());
    check_.CheckAll(canvas, motions, outvoted, whole_, supports, votes, cut);
}

// Most candidates on offer are far from right (repetitions, searched
// motions that agree a little): the first outvotes them after a few cells,
// and the rest of their checks is left out. The first is not checked again,
// nor are those checked while the canvas alignment ran.
bool FrameAligner::CheckCandidatesCut(const Canvas& canvas, const Motion* carried) {
    if (!CutsCandidates() || candidates_.size() < 2) {
        CheckCandidates(canvas);
        return false;
    }
    const size_t cells = firstVotes_.cells;
    supports_.assign(candidates_.size(), MotionSupport{});
    votes_.cells = cells;
    votes_.votes.assign(candidates_.size() * cells, CellVotes::None);
    supports_[0] = firstSupport_[0];
    std::copy_n(firstVotes_.of(0), cells, votes_.votes.begin());
    cut_.assign(candidates_.size(), 0);
    rest_.clear();
    restIndex_.clear();
    for (size_t i = 1; i < candidates_.size(); ++i) {
        size_t e = 0;
        while (e < early_.size() && MotionDistance(early_[e], candidates_[i]) != 0) ++e;
        if (e == early_.size()) {
            rest_.push_back(candidates_[i]);
            restIndex_.push_back(i);
            continue;
        }
        supports_[i] = earlySupports_[e];
        std::copy_n(earlyVotes_.of(e), cells, votes_.votes.begin() + i * cells);
        cut_[i] = earlyCut_[e];
    }
    if (rest_.empty()) return std::find(cut_.begin(), cut_.end(), uint8_t{1}) != cut_.end();
    CheckCut(canvas, rest_, carried, restSupports_, restVotes_, restCut_);
    for (size_t k = 0; k < rest_.size(); ++k) {
        supports_[restIndex_[k]] = restSupports_[k];
        std::copy_n(restVotes_.of(k), cells, votes_.votes.begin() + restIndex_[k] * cells);
        cut_[restIndex_[k]] = restCut_[k];
    }
    return std::find(cut_.begin(), cut_.end(), uint8_t{1}) != cut_.end();
}
