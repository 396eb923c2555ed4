// Fixtures for the tolerant comparisons: a world drawn in 4x4 blocks of
// colour, as pixel art scaled up is, and deterministic noise of the kind a
// lossy encoder leaves: every channel a few steps off, differently in every
// frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/align/world.h"

namespace aligntest {

inline uint32_t BlockPixel(int x, int y) { return WorldPixel(x >> 2, y >> 2); }

// The w x h view of the block world whose top-left corner is (x, y), every
// channel moved by up to `noise` steps (a different pattern per `seed`).
inline std::vector<uint32_t> NoisyView(int x, int y, unsigned w, unsigned h, int noise, uint32_t seed) {
    std::vector<uint32_t> v(static_cast<size_t>(w) * h);
    for (unsigned r = 0; r < h; ++r)
        for (unsigned c = 0; c < w; ++c) {
            const uint32_t clean = BlockPixel(x + static_cast<int>(c), y + static_cast<int>(r));
            const uint32_t n = WorldPixel(static_cast<int>(c * 7 + seed * 131), static_cast<int>(r * 13 + seed));
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int jitter = noise == 0 ? 0 : static_cast<int>((n >> shift) % (2 * noise + 1)) - noise;
                const int channel = std::clamp(static_cast<int>((clean >> shift) & 0xFF) + jitter, 0, 255);
                out |= static_cast<uint32_t>(channel) << shift;
            }
            v[static_cast<size_t>(r) * w + c] = out;
        }
    return v;
}

}  // namespace aligntest
