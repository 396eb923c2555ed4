// Alignment of lossy frames (JPEG files, and any frame of a run whose canvas
// already holds lossy pixels): the tolerant candidates are each measured
// against the canvas's background picture around the last frame's place,
// and the one whose detail differs least from it is taken. With
// NoFastAlign the previous frame is not asked, only the canvas.
// Layer: align/ uses canvas/, pixels/ and core/.
#pragma once

#include <cstdint>
#include <vector>

#include "align/lossy_candidates.h"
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
    void Reset() { candidates_.Reset(); }

private:
    void FetchBackground(const Canvas& canvas, int x, int y, unsigned width, unsigned height);

    const AlignSettings* settings_;
    LossyCandidates candidates_;
    std::vector<uint32_t> picture_;
    LumaPyramid pictureLuma_;
    std::vector<Motion> motions_;
};
