// Automatic alignment: finds a frame's motion (against the previous frame,
// or against the whole canvas when that answer is uncertain) and checks the
// motions on offer against what the canvas already holds. It only reads the
// canvas; the caller places the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "align/canvas_align.h"
#include "align/lossy_align.h"
#include "align/motion_check.h"
#include "align/steady_motion.h"
#include "core/motion.h"
#include "core/settings.h"
#include "core/side_thread.h"

class Canvas;

// What alignment remembers from frame to frame, for one run on one canvas.
class FrameAligner {
public:
    // `settings` must outlive the aligner.
    explicit FrameAligner(const AlignSettings& settings);

    // The frame's motion against the canvas's origo. `lossy`: the frame's
    // file keeps colours only approximately (JPEG). The next frame is
    // aligned as if this one were placed at that motion before it comes.
    Motion Align(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height, bool lossy = false);

    // Forgets the previous frame and the feature cache, as for a fresh canvas.
    void Reset();

    // The canvas features the canvas alignment has read so far.
    const FeatureCache& canvasFeatures() const { return canvasAligner_.cache(); }

private:
    Motion Decide(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height);
    // The canvas alignment's answer: the one found beside the decision, when
    // it was started there.
    Motion CanvasMotion(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height);
    void AddCandidate(Motion m);
    // Aligns a frame that cannot agree exactly with the canvas.
    Motion AlignLossy(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height);
    // Returns the motion of a frame aligned by its content, which the next
    // frame is compared with.
    Motion Keep(const uint32_t* frame, unsigned width, unsigned height, Motion motion);
    // The first candidate's support and cell votes, checked before the rest.
    void MeasureFirst(const Canvas& canvas, Motion m);
    bool FirstHolds() const;
    // Whether the last motion agrees with the canvas as well as `answer`.
    bool LastMotionFitsToo(const Canvas& canvas, Motion answer);
    // Checks the candidates from `from` on; those before it keep the
    // supports and votes they were given.
    void CheckCandidates(const Canvas& canvas, size_t from = 0);
    // Checks them all, cutting short those the first outvotes (but the last
    // motion and `carried`, whose supports are asked after the choice);
    // returns whether any was cut.
    bool CheckCandidatesCut(const Canvas& canvas, const Motion* carried);
    bool CutsCandidates() const;
    void CheckCut(const Canvas& canvas, const std::vector<Motion>& motions, const Motion* carried,
                  std::vector<MotionSupport>& supports, CellVotes& votes, std::vector<uint8_t>& cut);
    void SearchNear(const Canvas& canvas, Motion answer);
    // The place of `m` among the candidates; their number when it is not one.
    size_t CandidateIndex(Motion m) const;

    const AlignSettings* settings_;
    // The last frame that came through here and was aligned by its content;
    // only its word count is known, so a frame of other dimensions but equal
    // area is compared with it.
    std::vector<uint32_t> previousFrame_;
    CanvasAligner canvasAligner_;
    MotionCheck check_;
    Motion lastMotion_;  // where the image aligner starts looking
    LossyAligner lossyAligner_;
    // Once a lossy frame is on the canvas, no later frame can agree with it
    // exactly, so every later frame is aligned the tolerant way.
    bool canvasLossy_ = false;
    SteadyMotion steady_;
    // Whether the last frame needed the whole decision (sprites contradict
    // every motion, frame after frame): then the next one most likely does
    // too, and the canvas around the last motion, which its search reads
    // anyway, is read at once for every check there.
    bool lastWhole_ = false;
    SideThread side_;      // the canvas alignment beside the quick aligner; a share of the checks
    Motion canvasAhead_;   // its answer
    // Working memory of the decision, kept so that frames reuse it.
    std::vector<Motion> candidates_;
    std::vector<Motion> searched_;
    std::vector<uint32_t> under_;  // the canvas under the last frame
    AlignSettings silent_;         // the quick aligner's, without its report
    std::vector<MotionSupport> supports_;
    CellVotes votes_;
    std::vector<Motion> firstMotion_;
    std::vector<MotionSupport> firstSupport_;
    CellVotes firstVotes_;
    std::vector<Motion> lastMotionList_;
    std::vector<MotionSupport> lastSupport_;
    CellVotes lastVotes_;
    std::vector<Motion> nearer_;
    std::vector<size_t> nearerIndex_;
    std::vector<MotionSupport> nearerSupports_;
    CellVotes nearerVotes_;
    // The candidates checked while the canvas alignment ran, and the rest.
    std::vector<Motion> early_, rest_;
    std::vector<size_t> restIndex_;
    std::vector<uint8_t> whole_, earlyCut_, restCut_;
    std::vector<uint8_t> cut_;  // per candidate: its check was cut short
    std::vector<MotionSupport> earlySupports_, restSupports_;
    CellVotes earlyVotes_, restVotes_;
    std::vector<Motion> nearSearched_[2];
    bool searchedEarly_ = false;
};
