#include "align/align_and_place.h"

#include <vector>

#include "align/canvas_align.h"
#include "align/image_aligner.h"
#include "canvas/canvas.h"
#include "driver/settings.h"

namespace {

// What alignment remembers between frames.
struct AlignmentState {
    // The last frame that came through here; only its word count is known,
    // so a frame of other dimensions but equal area is compared with it.
    std::vector<uint32_t> previousFrame;
    CanvasAligner canvasAligner;
    Motion lastMotion;  // where the image aligner starts looking
};

AlignmentState& State() {
    static AlignmentState state;
    return state;
}

}  // namespace

void ResetAlignment() { State() = AlignmentState(); }

void AlignAndPlaceFrame(Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height) {
    AlignmentState& state = State();
    const size_t words = static_cast<size_t>(width) * height;
    Motion motion;
    bool found = false;
    if (!gSettings.NoFastAlign && state.previousFrame.size() == words) {
        const AlignerResult fast =
            ImageAligner(state.previousFrame.data(), width, height, frame, width, height, state.lastMotion);
        if (!fast.uncertain) {
            motion = fast.motion;
            found = true;
        }
    }
    state.previousFrame.assign(frame, frame + words);
    if (!found) motion = state.canvasAligner.Align(canvas, frame, width, height);
    state.lastMotion = motion;
    canvas.PlaceFrame(frame, width, height, motion);
}
