// Features: 4x4 pixel windows with their signatures, extracted from a
// picture either as every valid window or as one rare window per cell.
#pragma once

#include <cstdint>
#include <vector>

#include "align/signature.h"
#include "align/signature_table.h"

// A 4x4 window whose top-left pixel is at (x, y).
struct Feature {
    int x = 0, y = 0;
    Signature signature;
};

// Reusable working memory for extraction, so that extracting frame after
// frame does not allocate once the buffers have grown to the frame size.
class FeatureExtractor {
public:
    // Reads a w x h picture (row stride w) for the window queries below.
    void Prepare(const uint32_t* pixels, unsigned w, unsigned h);
    // Window at (x, y), x + 4 <= w and y + 4 <= h of the prepared picture:
    // whether its 16 pixels are all opaque, and its signature (meaningful
    // only when valid).
    bool Valid(unsigned x, unsigned y) const {
        const size_t i = static_cast<size_t>(y) * width_ + x;
        return rowOpaque_[i] && rowOpaque_[i + width_] && rowOpaque_[i + 2 * width_] && rowOpaque_[i + 3 * width_];
    }
    Signature SignatureAt(unsigned x, unsigned y) const {
        const size_t i = static_cast<size_t>(y) * width_ + x;
        Signature s;
        s.lo = rowLuma_[i] | (static_cast<uint64_t>(rowLuma_[i + width_]) << 32);
        s.hi = rowLuma_[i + 2 * width_] | (static_cast<uint64_t>(rowLuma_[i + 3 * width_]) << 32);
        return s;
    }

    // Replaces `out` with the features of the w x h picture (row stride w),
    // positions offset by (x0, y0). A window is valid when its 16 pixels are
    // all opaque. With a 1x1 cell every valid window is a feature, in
    // row-major order; otherwise each cw x ch cell of window positions gives
    // the signature that occurs least often in it (invalid windows count as
    // the all-zero signature; ties go to the lower signature) at its first
    // row-major position. Cell sizes of 0 are taken as 1.
    void Extract(const uint32_t* pixels, int x0, int y0, unsigned w, unsigned h, unsigned cw,
                 unsigned ch, std::vector<Feature>& out);

private:
    unsigned width_ = 0;
    // Per pixel: the luma bytes of pixels x..x+3 of the row as one
    // little-endian word, and whether those four pixels are all opaque.
    std::vector<uint32_t> rowLuma_;
    std::vector<uint8_t> rowOpaque_;
    struct CellCount {
        uint32_t count;
        uint32_t first;  // row-major position of the first occurrence
    };
    SignatureTable<CellCount> cell_;
};

std::vector<Feature> ExtractFeatures(const uint32_t* pixels, int x0, int y0, unsigned w, unsigned h,
                                     unsigned cw, unsigned ch);
