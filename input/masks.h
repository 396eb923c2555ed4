// Masks: hiding rectangles or keyed colours of every frame.
#pragma once

#include "core/settings.h"

class FrameBuffer;

// Applies every mask of the settings, in list order, to the frame in place,
// each with the settings' mask method.
void ApplyMasks(const InputSettings& settings, FrameBuffer& frame, unsigned width, unsigned height);
