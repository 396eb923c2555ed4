#include "align/align_and_place.h"

#include "canvas/canvas.h"

// Placeholder until the aligner lands: every frame at motion (0, 0).
void AlignAndPlaceFrame(Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height) {
    canvas.PlaceFrame(frame, width, height, Motion{0, 0});
}
