// Partner codes, row by row: the plain rule at the row's ends, 16 pixels at
// a time in between.
#include "align/partner_codes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void PartnerKeys(const uint32_t* row, unsigned width, uint32_t* keys) {
    for (unsigned x = 0; x < width; ++x) keys[x] = PartnerKeyOf(row[x]);
}

namespace {

#if defined(__SSE2__)
// The codes of the 16 pixels from keys[0] on; keys[-1] and keys[16] are read.
inline void Codes16(const uint32_t* above, const uint32_t* keys, const uint32_t* below, uint8_t* code) {
    auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i own[4];
    for (int j = 0; j < 4; ++j) own[j] = load(keys + 4 * j);
    // Whether 16 neighbours differ, as bytes of all ones or zeros (the
    // 32-bit masks narrow without saturating anything).
    auto differs = [&](const uint32_t* neighbours) {
        auto four = [&](int j) {
            return _mm_cmpgt_epi32(_mm_xor_si128(own[j], load(neighbours + 4 * j)), _mm_setzero_si128());
        };
        return _mm_packs_epi16(_mm_packs_epi32(four(0), four(1)), _mm_packs_epi32(four(2), four(3)));
    };
    // Where `mask` holds, `value`, elsewhere `c`.
    auto choose = [](__m128i mask, char value, __m128i c) {
        return _mm_or_si128(_mm_and_si128(mask, _mm_set1_epi8(value)), _mm_andnot_si128(mask, c));
    };
    __m128i c = _mm_and_si128(differs(below), _mm_set1_epi8(4));
    c = choose(differs(above), 3, c);
    c = choose(differs(keys + 1), 2, c);
    c = choose(differs(keys - 1), 1, c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(code), c);
}
#endif

}  // namespace

void PartnerCodes(const uint32_t* above, const uint32_t* keys, const uint32_t* below, unsigned width, uint8_t* code) {
    if (width == 1) {
        code[0] = PartnerCodeOf(keys[0], keys[0], keys[0], above[0], below[0]);
        return;
    }
    const unsigned last = width - 1;
    code[0] = PartnerCodeOf(keys[0], keys[0], keys[1], above[0], below[0]);
    unsigned x = 1;
#if defined(__SSE2__)
    for (; x + 16 <= last; x += 16) Codes16(above + x, keys + x, below + x, code + x);
#endif
    for (; x < last; ++x) code[x] = PartnerCodeOf(keys[x], keys[x - 1], keys[x + 1], above[x], below[x]);
    code[last] = PartnerCodeOf(keys[last], keys[last - 1], keys[last], above[last], below[last]);
}
