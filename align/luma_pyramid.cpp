/*
 * Turns pixel words into luma and halves it level by level, either whole or only where the words
 * changed. Build and Update share the same two rectangle fills, so a partial update gives the
 * values a full build would. Each level is made from the one before it, which must therefore be
 * finished first.
 */
#include "align/luma_pyramid.h"

#include <algorithm>

#include "align/signature.h"
#include "core/parallel_rows.h"
#include "core/pixel_word.h"

namespace {

// Pixels [x0, x1) x [y0, y1) of `to`, each the mean of the known values of
// its 2x2 square in `from`.
void HalveRect(const LumaLevel& from, LumaLevel& to, LumaPyramid::Rect r) {
    ForEachRowParallel(r.y1 - r.y0, (r.x1 - r.x0) * 4, [&](unsigned row) {
        const unsigned y = r.y0 + row;
        // Rounding down when halving keeps row 2y + 1 inside `from`; an odd last row or column is
        // never read.
        const int16_t* a = &from.luma[static_cast<size_t>(2 * y) * from.width];
        const int16_t* b = a + from.width;
        int16_t* out = &to.luma[static_cast<size_t>(y) * to.width];
        for (unsigned x = r.x0; x < r.x1; ++x) {
            int sum = 0, known = 0;
            for (const int16_t v : {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]})
                if (v != LumaLevel::NoLuma) sum += v, ++known;
            // Rounds to nearest over the known values only: 10, 11, 11 and one NoLuma give (32 +
            // 1) / 3 = 11.
            out[x] = known == 0 ? LumaLevel::NoLuma : static_cast<int16_t>((sum + known / 2) / known);
        }
    });
}

void Halve(const LumaLevel& from, LumaLevel& to) {
    to.width = from.width / 2;
    to.height = from.height / 2;
    to.luma.resize(static_cast<size_t>(to.width) * to.height);
    HalveRect(from, to, LumaPyramid::Rect{0, 0, to.width, to.height});
}

// Pixels [x0, x1) x [y0, y1) of `level` from `words` (the level's size).
void LumaOf(const uint32_t* words, LumaLevel& level, LumaPyramid::Rect r) {
    ForEachRowParallel(r.y1 - r.y0, r.x1 - r.x0, [&](unsigned row) {
        const size_t y = r.y0 + row;
        const uint32_t* in = words + y * level.width;
        int16_t* out = &level.luma[y * level.width];
        for (unsigned x = r.x0; x < r.x1; ++x)
            out[x] = IsOpaque(in[x]) ? static_cast<int16_t>(Luma(in[x])) : LumaLevel::NoLuma;
    });
}

}  // namespace

void LumaPyramid::Build(const uint32_t* words, unsigned width, unsigned height, unsigned levels, unsigned minSide) {
    // Stored before the clamp below, so that Update compares like with like.
    asked_ = levels;
    minSide_ = minSide;
    if (levels < 1) levels = 1;
    if (levels_.size() < levels) levels_.resize(levels);
    LumaLevel& base = levels_[0];
    base.width = width;
    base.height = height;
    base.luma.resize(static_cast<size_t>(width) * height);
    LumaOf(words, base, Rect{0, 0, width, height});
    count_ = 1;
    // With minSide 16, a 100x70 picture gets 50x35 and 25x17, then stops, as 12 is too small.
    // Level 0 is made whatever its size.
    while (count_ < levels && levels_[count_ - 1].width / 2 >= minSide && levels_[count_ - 1].height / 2 >= minSide) {
        Halve(levels_[count_ - 1], levels_[count_]);
        ++count_;
    }
}

void LumaPyramid::Update(const uint32_t* words, unsigned width, unsigned height, unsigned levels, Rect changed,
                         unsigned minSide) {
    // The count_ test comes first because levels_[0] may not exist yet.
    if (count_ == 0 || levels != asked_ || minSide != minSide_ || levels_[0].width != width ||
        levels_[0].height != height) {
        Build(words, width, height, levels, minSide);
        return;
    }
    Rect r{changed.x0, changed.y0, std::min(changed.x1, width), std::min(changed.y1, height)};
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    LumaOf(words, levels_[0], r);
    // A pixel of the next level depends on the square of four below it.
    for (unsigned l = 1; l < count_; ++l) {
        const LumaLevel& to = levels_[l];
        // Starts round down and ends round up, so a half-covered square is made again: columns [5,
        // 7) become [2, 4). In a level 7 wide, a change in column 6 alone gives [3, 3), which is
        // empty, and no further level depends on it.
        r = Rect{r.x0 / 2, r.y0 / 2, std::min((r.x1 + 1) / 2, to.width), std::min((r.y1 + 1) / 2, to.height)};
        if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
        HalveRect(levels_[l - 1], levels_[l], r);
    }
}
