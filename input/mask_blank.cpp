// Blank masks: the selected pixels are painted opaque black ("censored").
#include "input/mask_methods.h"

size_t BlankMaskedPixels(uint32_t* frame, unsigned width, const Mask& mask, MaskRect rect) {
    for (unsigned y = rect.y; y < rect.y + rect.h; ++y) {
        uint32_t* row = frame + static_cast<size_t>(y) * width;
        for (unsigned x = rect.x; x < rect.x + rect.w; ++x)
            if (MaskSelects(mask, row[x])) row[x] = 0;
    }
    return 0;
}
