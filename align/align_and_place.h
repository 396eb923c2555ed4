// Automatic alignment: finds a frame's motion (against the previous frame,
// or against the whole canvas when that answer is uncertain) and places it.
#pragma once

#include <cstdint>

class Canvas;

// Aligns the frame and places it on the canvas. The previous frame and the
// canvas's feature cache are kept from call to call for the whole run.
void AlignAndPlaceFrame(Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height);

// Forgets the previous frame and the feature cache, as at program start
// (for a run on a fresh canvas, e.g. in tests).
void ResetAlignment();
