// Masks: hiding rectangles or keyed colours of every frame.
#pragma once

class FrameBuffer;

// Applies every mask of the settings, in list order, to the frame in place.
void ApplyMasks(FrameBuffer& frame, unsigned width, unsigned height);
