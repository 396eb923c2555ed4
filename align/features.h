// Luminance signatures of 4x4 pixel windows, and their extraction from a
// picture, either every valid window or one rare window per cell.
//
// A signature is the 16 luma bytes of a window, row by row. Signatures are
// ordered by bytes 0-7 read as a little-endian 64-bit number, then bytes
// 8-15 likewise; keeping them as those two numbers makes the order a plain
// integer comparison.
#pragma once

#include <cstdint>
#include <vector>

// (8 red + 16 green + 3 blue + 13) / 27 of an opaque word: 0..255.
constexpr unsigned Luma(uint32_t word) {
    return (8 * ((word >> 16) & 0xFF) + 16 * ((word >> 8) & 0xFF) + 3 * (word & 0xFF) + 13) / 27;
}

struct Signature {
    uint64_t lo = 0;  // bytes 0-7: the top two rows
    uint64_t hi = 0;  // bytes 8-15: the bottom two rows

    unsigned Byte(unsigned i) const {
        return static_cast<unsigned>(((i < 8 ? lo : hi) >> (8 * (i & 7))) & 0xFF);
    }
    friend bool operator==(const Signature& a, const Signature& b) {
        return a.lo == b.lo && a.hi == b.hi;
    }
    friend bool operator!=(const Signature& a, const Signature& b) { return !(a == b); }
    friend bool operator<(const Signature& a, const Signature& b) {
        return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
    }
};

// A 4x4 window whose top-left pixel is at (x, y).
struct Feature {
    int x = 0, y = 0;
    Signature signature;
};

// Reusable working memory for extraction, so that extracting frame after
// frame does not allocate once the buffers have grown to the frame size.
class FeatureExtractor {
public:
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
    void PrepareRows(const uint32_t* pixels, unsigned w, unsigned h);
    bool Valid(unsigned x, unsigned y) const;
    Signature SignatureAt(unsigned x, unsigned y) const;

    unsigned width_ = 0;
    // Per pixel: the luma bytes of pixels x..x+3 of the row as one
    // little-endian word, and whether those four pixels are all opaque.
    std::vector<uint32_t> rowLuma_;
    std::vector<uint8_t> rowOpaque_;
    struct CellEntry {
        Signature signature;
        uint32_t order;  // row-major position within the picture
    };
    std::vector<CellEntry> cell_;
};

std::vector<Feature> ExtractFeatures(const uint32_t* pixels, int x0, int y0, unsigned w, unsigned h,
                                     unsigned cw, unsigned ch);
