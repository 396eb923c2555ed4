#include "align/features.h"

#include <algorithm>

#include "core/pixel_word.h"

namespace {

constexpr unsigned Window = 4;

}  // namespace

void FeatureExtractor::Prepare(const uint32_t* pixels, unsigned w, unsigned h) {
    width_ = w;
    const size_t count = static_cast<size_t>(w) * h;
    rowLuma_.resize(count);
    rowOpaque_.resize(count);
    for (unsigned y = 0; y < h; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * w;
        uint32_t* luma = rowLuma_.data() + static_cast<size_t>(y) * w;
        uint8_t* opaque = rowOpaque_.data() + static_cast<size_t>(y) * w;
        // Slide a four-pixel window along the row: the newest pixel enters
        // the top byte, so byte k holds pixel k of the window that ends at x.
        uint32_t packed = 0;
        unsigned opaqueRun = 0;
        for (unsigned x = 0; x < w; ++x) {
            const uint32_t word = row[x];
            const bool isOpaque = IsOpaque(word);
            packed = (packed >> 8) | ((isOpaque ? Luma(word) : 0u) << 24);
            opaqueRun = isOpaque ? opaqueRun + 1 : 0;
            if (x + 1 >= Window) {
                luma[x + 1 - Window] = packed;
                opaque[x + 1 - Window] = opaqueRun >= Window;
            }
        }
    }
}

void FeatureExtractor::Extract(const uint32_t* pixels, int x0, int y0, unsigned w, unsigned h,
                               unsigned cw, unsigned ch, std::vector<Feature>& out) {
    out.clear();
    if (w < Window || h < Window) return;
    Prepare(pixels, w, h);
    const unsigned nx = w - Window + 1, ny = h - Window + 1;  // window positions per row / column
    cw = std::max(cw, 1u);
    ch = std::max(ch, 1u);

    if (cw == 1 && ch == 1) {
        for (unsigned y = 0; y < ny; ++y)
            for (unsigned x = 0; x < nx; ++x)
                if (Valid(x, y)) out.push_back({x0 + static_cast<int>(x), y0 + static_cast<int>(y), SignatureAt(x, y)});
        return;
    }

    for (unsigned top = 0; top < ny; top += ch) {
        const unsigned bottom = std::min(ny, top + ch);
        for (unsigned left = 0; left < nx; left += cw) {
            const unsigned right = std::min(nx, left + cw);
            // Count every window of the cell under its signature (invalid
            // ones under the zero signature); scanning row-major, a
            // signature's first insertion is its first occurrence.
            // Along a row of flat colour one signature follows itself: its
            // record is kept at hand (the table has room for every window,
            // so records stay in place).
            cell_.Reset(static_cast<size_t>(right - left) * (bottom - top));
            for (unsigned y = top; y < bottom; ++y) {
                CellCount* count = nullptr;
                Signature last;
                for (unsigned x = left; x < right; ++x) {
                    const Signature signature = Valid(x, y) ? SignatureAt(x, y) : Signature{};
                    if (!count || signature != last) {
                        count = &cell_.Insert(signature, {0, y * w + x});
                        last = signature;
                    }
                    ++count->count;
                }
            }
            // The rarest signature; the lowest among equally rare ones.
            const auto* pick = &cell_.entries().front();
            for (const auto& e : cell_.entries())
                if (e.value.count < pick->value.count || (e.value.count == pick->value.count && e.key < pick->key))
                    pick = &e;
            out.push_back({x0 + static_cast<int>(pick->value.first % w), y0 + static_cast<int>(pick->value.first / w),
                           pick->key});
        }
    }
}

std::vector<Feature> ExtractFeatures(const uint32_t* pixels, int x0, int y0, unsigned w, unsigned h,
                                     unsigned cw, unsigned ch) {
    std::vector<Feature> out;
    FeatureExtractor().Extract(pixels, x0, y0, w, h, cw, ch, out);
    return out;
}
