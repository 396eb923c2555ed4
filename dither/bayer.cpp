// Bayer matrices by bit interleaving: the bits of the two coordinates are
// taken from their most significant end and written from the result's least
// significant end, one coordinate XOR-ed with the other, which gives each
// 2x2 sub-square the 0 3 / 2 1 pattern on every scale. The coordinate with
// fewer bits sets the outer rhythm, so non-square matrices interleave as
// evenly as their bit counts allow.
#include "dither/bayer.h"

#include <cstddef>
#include <cstdint>

namespace {

unsigned BitsFor(unsigned n) {
    unsigned bits = 0;
    while ((1u << bits) < n) ++bits;
    return bits;
}

// The value at (x, y) of the 2^m x 2^l matrix.
unsigned InterleavedValue(unsigned x, unsigned y, unsigned m, unsigned l) {
    unsigned value = 0, k = 0, acc = 0;
    auto take = [&](unsigned z, unsigned bit) { value |= ((z >> bit) & 1u) << k++; };
    if (m == 0 || (l != 0 && l < m)) {
        const unsigned z = x ^ ((y << m) >> l);
        unsigned ym = l, xm = m;
        while (k < m + l) {
            acc += m;
            take(y, --ym);
            while (acc >= l) {
                acc -= l;
                take(z, --xm);
            }
        }
    } else {
        const unsigned z = y ^ ((x << l) >> m);
        unsigned xm = m, ym = l;
        while (k < m + l) {
            acc += l;
            take(x, --xm);
            while (acc >= m) {
                acc -= m;
                take(z, --ym);
            }
        }
    }
    return value;
}

}  // namespace

std::vector<unsigned> MakeBayerMatrix(unsigned w, unsigned h) {
    const unsigned m = BitsFor(w), l = BitsFor(h);
    std::vector<unsigned> values(static_cast<size_t>(w) * h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) values[static_cast<size_t>(y) * w + x] = InterleavedValue(x, y, m, l);
    if (w == (1u << m) && h == (1u << l)) return values;

    // Close the gaps left by the values of the positions outside w x h,
    // keeping the relative order.
    const size_t full = size_t{1} << (m + l);
    std::vector<int64_t> at(full, -1);
    for (size_t i = 0; i < values.size(); ++i) at[values[i]] = static_cast<int64_t>(i);
    unsigned missing = 0;
    for (size_t v = 0; v < full; ++v) {
        if (at[v] < 0)
            ++missing;
        else
            values[static_cast<size_t>(at[v])] = static_cast<unsigned>(v) - missing;
    }
    return values;
}

DitherMatrices MakeDitherMatrices(unsigned width, unsigned height, unsigned time,
                                  bool timeIsMostSignificant) {
    DitherMatrices m;
    m.width = width;
    m.height = height;
    m.time = time;
    m.timeIsMostSignificant = timeIsMostSignificant;
    m.matrix = MakeBayerMatrix(width, height);
    m.temporal = MakeBayerMatrix(1, time);
    return m;
}
