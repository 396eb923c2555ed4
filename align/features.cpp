#include "align/features.h"

#include <algorithm>

namespace {

constexpr unsigned Window = 4;

bool Opaque(uint32_t word) { return (word >> 24) == 0; }

}  // namespace

void FeatureExtractor::PrepareRows(const uint32_t* pixels, unsigned w, unsigned h) {
    width_ = w;
    const size_t count = static_cast<size_t>(w) * h;
    rowLuma_.resize(count);
    rowOpaque_.resize(count);
    for (unsigned y = 0; y < h; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * w;
        uint32_t* luma = rowLuma_.data() + static_cast<size_t>(y) * w;
        uint8_t* opaque = rowOpaque_.data() + static_cast<size_t>(y) * w;
        // Slide a four-pixel window along the row: the newest pixel enters
        // the top byte, so byte k holds pixel x+k.
        uint32_t packed = 0;
        unsigned opaqueRun = 0;
        for (unsigned x = 0; x < w; ++x) {
            const uint32_t word = row[x];
            const bool isOpaque = Opaque(word);
            packed = (packed >> 8) | ((isOpaque ? Luma(word) : 0u) << 24);
            opaqueRun = isOpaque ? opaqueRun + 1 : 0;
            if (x + 1 >= Window) {
                luma[x + 1 - Window] = packed;
                opaque[x + 1 - Window] = opaqueRun >= Window;
            }
        }
    }
}

bool FeatureExtractor::Valid(unsigned x, unsigned y) const {
    const size_t i = static_cast<size_t>(y) * width_ + x;
    return rowOpaque_[i] && rowOpaque_[i + width_] && rowOpaque_[i + 2 * width_] &&
           rowOpaque_[i + 3 * width_];
}

Signature FeatureExtractor::SignatureAt(unsigned x, unsigned y) const {
    const size_t i = static_cast<size_t>(y) * width_ + x;
    Signature s;
    s.lo = rowLuma_[i] | (static_cast<uint64_t>(rowLuma_[i + width_]) << 32);
    s.hi = rowLuma_[i + 2 * width_] | (static_cast<uint64_t>(rowLuma_[i + 3 * width_]) << 32);
    return s;
}

void FeatureExtractor::Extract(const uint32_t* pixels, int x0, int y0, unsigned w, unsigned h,
                               unsigned cw, unsigned ch, std::vector<Feature>& out) {
    out.clear();
    if (w < Window || h < Window) return;
    PrepareRows(pixels, w, h);
    const unsigned nx = w - Window + 1, ny = h - Window + 1;  // window positions per row / column
    cw = std::max(cw, 1u);
    ch = std::max(ch, 1u);

    if (cw == 1 && ch == 1) {
        for (unsigned y = 0; y < ny; ++y)
            for (unsigned x = 0; x < nx; ++x)
                if (Valid(x, y)) out.push_back({x0 + static_cast<int>(x), y0 + static_cast<int>(y), SignatureAt(x, y)});
        return;
    }

    const auto before = [](const CellEntry& a, const CellEntry& b) {
        return a.signature != b.signature ? a.signature < b.signature : a.order < b.order;
    };
    for (unsigned top = 0; top < ny; top += ch) {
        const unsigned bottom = std::min(ny, top + ch);
        for (unsigned left = 0; left < nx; left += cw) {
            const unsigned right = std::min(nx, left + cw);
            cell_.clear();
            for (unsigned y = top; y < bottom; ++y)
                for (unsigned x = left; x < right; ++x)
                    cell_.push_back({Valid(x, y) ? SignatureAt(x, y) : Signature{}, y * w + x});
            // After sorting, equal signatures form runs with their first
            // row-major occurrence at the front; the first shortest run is
            // the rarest signature, lowest first among equally rare ones.
            std::sort(cell_.begin(), cell_.end(), before);
            size_t bestStart = 0, bestCount = cell_.size() + 1;
            for (size_t start = 0; start < cell_.size();) {
                size_t end = start + 1;
                while (end < cell_.size() && cell_[end].signature == cell_[start].signature) ++end;
                if (end - start < bestCount) {
                    bestCount = end - start;
                    bestStart = start;
                }
                start = end;
            }
            const CellEntry& pick = cell_[bestStart];
            out.push_back({x0 + static_cast<int>(pick.order % w), y0 + static_cast<int>(pick.order / w),
                           pick.signature});
        }
    }
}

std::vector<Feature> ExtractFeatures(const uint32_t* pixels, int x0, int y0, unsigned w, unsigned h,
                                     unsigned cw, unsigned ch) {
    std::vector<Feature> out;
    FeatureExtractor().Extract(pixels, x0, y0, w, h, cw, ch, out);
    return out;
}
