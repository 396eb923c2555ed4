// Hole masks: the selected pixels keep their colour bits but get the masked
// mark, so the canvas records nothing for them in this frame.
#include "input/mask_methods.h"

size_t MarkMaskedPixels(uint32_t* frame, unsigned width, const Mask& mask, MaskRect rect) {
    size_t count = 0;
    for (unsigned y = rect.y; y < rect.y + rect.h; ++y) {
        uint32_t* row = frame + static_cast<size_t>(y) * width;
        for (unsigned x = rect.x; x < rect.x + rect.w; ++x) {
            if (MaskSelects(mask, row[x])) {
                row[x] |= MaskedMark;
                ++count;
            }
        }
    }
    return count;
}
