// The detail rule of the exact motion check, pixel by pixel on the words
// themselves, for tests to hold the fast code against.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pixel_word.h"

namespace aligntest {

// 0 for a pixel that is not opaque or has no opaque 4-neighbour of another
// colour, else the first such of left (1), right (2), above (3) and below (4).
inline uint8_t PlainPartnerCode(const std::vector<uint32_t>& f, unsigned w, unsigned h, unsigned x, unsigned y) {
    const uint32_t c = f[y * w + x];
    if (!IsOpaque(c)) return 0;
    auto differs = [&](unsigned nx, unsigned ny) {
        const uint32_t o = f[ny * w + nx];
        return IsOpaque(o) && o != c;
    };
    if (x > 0 && differs(x - 1, y)) return 1;
    if (x + 1 < w && differs(x + 1, y)) return 2;
    if (y > 0 && differs(x, y - 1)) return 3;
    if (y + 1 < h && differs(x, y + 1)) return 4;
    return 0;
}

}  // namespace aligntest
