#include "input/masks.h"

#include "input/frame_buffer.h"

// Placeholder until the mask methods land.
void ApplyMasks(FrameBuffer&, unsigned, unsigned) {}
