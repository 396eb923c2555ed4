// The luminance signature of a 4x4 pixel window: its 16 luma bytes, row by
// row (bytes 0-3 the top row, left to right).
//
// Signatures are ordered by bytes 0-7 read as a little-endian 64-bit number,
// then bytes 8-15 likewise; keeping them as those two numbers makes the
// order a plain integer comparison.
#pragma once

#include <cstdint>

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
