// A deterministic, detailed "game world" to cut frames from: every pixel an
// opaque colour from a hash of its position, so that any two windows of the
// world differ.
#pragma once

#include <cstdint>
#include <vector>

namespace aligntest {

inline uint32_t WorldPixel(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0x00FFFFFFu;
}

// The w x h view of the world whose top-left corner is world pixel (x, y).
inline std::vector<uint32_t> View(int x, int y, unsigned w, unsigned h) {
    std::vector<uint32_t> v(static_cast<size_t>(w) * h);
    for (unsigned r = 0; r < h; ++r)
        for (unsigned c = 0; c < w; ++c) v[r * w + c] = WorldPixel(x + static_cast<int>(c), y + static_cast<int>(r));
    return v;
}

inline uint32_t Grey(unsigned level) { return level << 16 | level << 8 | level; }

}  // namespace aligntest
