/*
 * Finds each frame's motion and places the frame on the canvas there. A quick comparison with the
 * previous frame comes first; where it is skipped or unsure, the whole canvas decides, or the
 * lossy aligner once a frame has counted as lossy. Each motion is handed to the next frame's
 * search, so frames must come in order, with Reset before a fresh canvas.
 */
#include "align/align_and_place.h"

#include "align/image_aligner.h"
#include "canvas/canvas.h"

FrameAligner::FrameAligner(const AlignSettings& settings)
    : settings_(&settings), canvasAligner_(settings), lossyAligner_(settings) {}

void FrameAligner::Reset() {
    previousFrame_.clear();
    previousFrame_.shrink_to_fit();
    canvasAligner_ = CanvasAligner(*settings_);
    lastMotion_ = Motion{};
    lossyAligner_.Reset();
    canvasLossy_ = false;
}

void FrameAligner::AlignAndPlace(Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height,
                                 bool lossy) {
    const size_t words = static_cast<size_t>(width) * height;
    bool quickRan = false, quickSure = false;
    AlignerResult fast;
    if (!lossy && !canvasLossy_ && !settings_->NoFastAlign && previousFrame_.size() == words) {
        fast = ImageAligner(*settings_, previousFrame_.data(), width, height, frame, width, height, lastMotion_);
        quickRan = true;
        quickSure = !fast.uncertain;
        // Unsure: perhaps because the frames come from a lossy source, such
        // as a video, even when saved losslessly.
        if (!quickSure && lossyAligner_.LooksLossy(frame, width, height, previousFrame_.data())) lossy = true;
    }
    if (lossy || canvasLossy_) {
        // Holds until Reset: every later frame takes this branch too, so previousFrame_ is not
        // read again and needs no update here.
        canvasLossy_ = true;
        const LossyAligner::Result r = lossyAligner_.Align(canvas, frame, width, height, lastMotion_);
        // A frame without detail stays where the last one was.
        const Motion motion = r.found ? r.motion : Motion{};
        lastMotion_ = motion;
        canvas.PlaceFrame(frame, width, height, motion);
        return;
    }
    Motion motion;
    bool found = false;
    if (quickRan && quickSure) {
        motion = fast.motion;
        found = true;
    }
    // Only now may the old frame go: the quick aligner and the lossy check above both compare
    // against it.
    previousFrame_.assign(frame, frame + words);
    if (!found) motion = canvasAligner_.Align(canvas, frame, width, height);
    lastMotion_ = motion;
    canvas.PlaceFrame(frame, width, height, motion);
}
