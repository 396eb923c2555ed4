// The partner codes of the exact motion check: for each pixel of a frame
// row, which 4-neighbour it is compared with, 0 when it is no detail.
//
// A pixel is detail when it is opaque and an opaque 4-neighbour has another
// colour; its partner is the first such neighbour of left, right, above and
// below (codes 1 to 4). The rows are read as keys (PartnerKeys), in which
// every word that is not opaque becomes one and the same key no opaque word
// has: then "opaque, and another colour than an opaque word" is a single
// signed comparison of two keys, which the codes of a row make 16 pixels at
// a time where the processor offers 128-bit integer vectors.
#pragma once

#include <cstdint>

// What a word that is not opaque becomes as a key: its top bit set, so that
// (key ^ opaque word) is negative, and equal to itself, so that two such
// keys do not differ.
constexpr uint32_t NotOpaqueKey = 0xFF000000u;

constexpr uint32_t PartnerKeyOf(uint32_t word) { return word < 0x01000000u ? word : NotOpaqueKey; }

// Whether `other` is opaque and of another colour than `key`, which is
// itself opaque: false whenever either of them is not opaque.
constexpr bool PartnerDiffers(uint32_t key, uint32_t other) { return static_cast<int32_t>(key ^ other) > 0; }

// The code of a pixel from the keys of itself and its four neighbours; a
// neighbour outside the frame is given as the pixel itself.
constexpr uint8_t PartnerCodeOf(uint32_t key, uint32_t left, uint32_t right, uint32_t above, uint32_t below) {
    return PartnerDiffers(key, left)    ? 1
           : PartnerDiffers(key, right) ? 2
           : PartnerDiffers(key, above) ? 3
           : PartnerDiffers(key, below) ? 4
                                        : 0;
}

// keys[x] = PartnerKeyOf(row[x]) for x < width.
void PartnerKeys(const uint32_t* row, unsigned width, uint32_t* keys);

// code[x] for x < width from the keys of a row and of the rows above and
// below it (the row itself where there is none). width > 0.
void PartnerCodes(const uint32_t* above, const uint32_t* keys, const uint32_t* below, unsigned width, uint8_t* code);
