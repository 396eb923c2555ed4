// One rectangle of --mask, as the option parser stores it and the mask
// methods read it.
#pragma once

#include <cstdint>
#include <vector>

// `colours` is sorted ascending without duplicates; empty means every pixel
// of the rectangle. Coordinates are frame pixels; the rectangle may reach
// past the frame (it is clipped when applied).
struct Mask {
    unsigned x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> colours;
};
