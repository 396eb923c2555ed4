// Masks: hiding rectangles or keyed colours of every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/settings.h"

class FrameBuffer;

// Working memory the mask methods keep from frame to frame, so that a run
// of same-sized frames allocates it once. Owned by the caller's run.
struct MaskScratch {
    std::vector<uint32_t> frameCopy;  // the blur reads the frame as it was before the mask
};

// Applies every mask of the settings, in list order, to the frame in place,
// each with the settings' mask method.
void ApplyMasks(const InputSettings& settings, FrameBuffer& frame, unsigned width, unsigned height,
                MaskScratch& scratch);
