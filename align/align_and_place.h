// Automatic alignment: finds a frame's motion (against the previous frame,
// or against the whole canvas when that answer is uncertain) and places it.
#pragma once

#include <cstdint>

class Canvas;

void AlignAndPlaceFrame(Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height);
