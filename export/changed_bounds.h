// Where a picture differs from the one shown before it: animation encoders
// store only that rectangle of each frame after the first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Inclusive bounds of the differing pixels; right < 0 when none differ.
struct ChangedBounds {
    int left, right, top, bottom;
};

// `now` and `before` are pictures of width x height words, row by row.
inline ChangedBounds FindChangedBounds(const uint32_t* now, const uint32_t* before, int width, int height) {
    ChangedBounds b{width, -1, height, -1};
    for (int y = 0; y < height; ++y) {
        const uint32_t* n = now + static_cast<size_t>(y) * width;
        const uint32_t* p = before + static_cast<size_t>(y) * width;
        int first = 0;
        while (first < width && n[first] == p[first]) ++first;
        if (first == width) continue;
        int last = width - 1;
        while (n[last] == p[last]) --last;
        b.left = std::min(b.left, first);
        b.right = std::max(b.right, last);
        b.top = std::min(b.top, y);
        b.bottom = y;
    }
    return b;
}
