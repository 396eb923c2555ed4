// A picture's brightness at halving resolutions, for searches that cannot
// rely on exact colours: lossy compression changes every colour a little,
// but the luma of a small area stays close, and at a quarter or an eighth
// of the size a jump of 80 pixels is a short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// One resolution: width x height luma values 0..255, row-major, or NoLuma
// where nothing opaque was seen.
struct LumaLevel {
    static constexpr int16_t NoLuma = -1;
    unsigned width = 0, height = 0;
    std::vector<int16_t> luma;

    int16_t at(unsigned x, unsigned y) const { return luma[static_cast<size_t>(y) * width + x]; }
};

class LumaPyramid {
public:
    // Level 0 is the picture itself (opaque words only; transparent, masked
    // and NoPixel words have no luma); each further level halves both sides
    // (rounding down) and averages the known values of each 2x2 square.
    // Stops early once a side would fall below `minSide`. Reuses its memory.
    void Build(const uint32_t* words, unsigned width, unsigned height, unsigned levels, unsigned minSide = 16);

    // Columns [x0, x1) of rows [y0, y1).
    struct Rect {
        unsigned x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // As Build, for words that differ from those of the last Build or Update
    // only within `changed`: only the pixels that depend on those are made
    // again. A pyramid of another size or shape is built whole.
    void Update(const uint32_t* words, unsigned width, unsigned height, unsigned levels, Rect changed,
                unsigned minSide = 16);

    unsigned levels() const { return count_; }
    const LumaLevel& level(unsigned i) const { return levels_[i]; }

    void swap(LumaPyramid& other) noexcept {
        levels_.swap(other.levels_);
        std::swap(count_, other.count_);
        std::swap(asked_, other.asked_);
        std::swap(minSide_, other.minSide_);
    }

private:
    std::vector<LumaLevel> levels_;  // only the first count_ are in use
    unsigned count_ = 0;
    unsigned asked_ = 0, minSide_ = 0;  // the last Build's levels and minSide
};
