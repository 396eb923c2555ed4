#include "align/luma_pyramid.h"

#include "align/signature.h"
#include "core/parallel_rows.h"
#include "core/pixel_word.h"

namespace {

void Halve(const LumaLevel& from, LumaLevel& to) {
    to.width = from.width / 2;
    to.height = from.height / 2;
    to.luma.resize(static_cast<size_t>(to.width) * to.height);
    ForEachRowParallel(to.height, to.width * 4, [&](unsigned y) {
        const int16_t* a = &from.luma[static_cast<size_t>(2 * y) * from.width];
        const int16_t* b = a + from.width;
        int16_t* out = &to.luma[static_cast<size_t>(y) * to.width];
        for (unsigned x = 0; x < to.width; ++x) {
            int sum = 0, known = 0;
            for (const int16_t v : {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]})
                if (v != LumaLevel::NoLuma) sum += v, ++known;
            out[x] = known == 0 ? LumaLevel::NoLuma : static_cast<int16_t>((sum + known / 2) / known);
        }
    });
}

}  // namespace

void LumaPyramid::Build(const uint32_t* words, unsigned width, unsigned height, unsigned levels, unsigned minSide) {
    if (levels < 1) levels = 1;
    if (levels_.size() < levels) levels_.resize(levels);
    LumaLevel& base = levels_[0];
    base.width = width;
    base.height = height;
    base.luma.resize(static_cast<size_t>(width) * height);
    ForEachRowParallel(height, width, [&](unsigned y) {
        const uint32_t* row = words + static_cast<size_t>(y) * width;
        int16_t* out = &base.luma[static_cast<size_t>(y) * width];
        for (unsigned x = 0; x < width; ++x)
            out[x] = IsOpaque(row[x]) ? static_cast<int16_t>(Luma(row[x])) : LumaLevel::NoLuma;
    });
    count_ = 1;
    while (count_ < levels && levels_[count_ - 1].width / 2 >= minSide && levels_[count_ - 1].height / 2 >= minSide) {
        Halve(levels_[count_ - 1], levels_[count_]);
        ++count_;
    }
}
