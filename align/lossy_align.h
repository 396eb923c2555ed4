// Alignment of lossy frames (JPEG files, and any frame of a run whose canvas
// already holds lossy pixels). The tolerant search offers candidates, from
// the previous frame and from the canvas's background picture around the
// last frame's place, and measures the noise; the decision step checks them
// against the canvas as it checks the exact aligners' answers, with a
// tolerance fitted to that noise. With NoFastAlign the previous frame is not
// asked, only the canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "align/background_window.h"
#include "align/lossy_candidates.h"
#include "align/motion_check.h"
#include "canvas/canvas.h"
#include "core/settings.h"

class LossyAligner {
public:
    // `settings` must outlive the aligner.
    explicit LossyAligner(const AlignSettings& settings) : settings_(&settings) {}

    struct Result {
        Motion motion;
        bool found = false;  // false: the frame holds no detail to align by
    };
    // The frame's motion against the canvas's origo. Reads the canvas only;
    // the frame becomes the reference of the next lossy frame.
    // `last` is the previous frame's motion.
    Result Align(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height, Motion last);

    // Whether a frame that agrees poorly with the previous one (same size)
    // does so because both are lossy: saved losslessly, but taken from a
    // video, say. The previous frame becomes this aligner's reference.
    bool LooksLossy(const uint32_t* frame, unsigned width, unsigned height, const uint32_t* previous) {
        return candidates_.SetFrame(frame, width, height) &&
               candidates_.LooksLossyAgainst(previous, settings_->MotionVectorRange);
    }

    unsigned tolerance() const { return candidates_.tolerance(); }
    void Reset() {
        candidates_.Reset();
        picture_.Forget();
    }

private:
    const AlignSettings* settings_;
    LossyCandidates candidates_;
    MotionCheck check_;
    BackgroundWindow picture_;  // the canvas around the last frame
    std::vector<Motion> motions_;
    std::vector<MotionSupport> supports_;
    CellVotes votes_;
};
