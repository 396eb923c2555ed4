// TinyAveragePixel: a running average in 8 bytes.
//
// The mean is kept packed with a little extra precision (red and blue x4 in
// 10 bits, green x16 in 12 bits) and recomputed, truncating, at every step,
// so it is cheaper but less exact than AveragePixel and drifts downward.
// --yuv does not apply.
#pragma once

#include <cstdint>

#include "core/pixel_method.h"
#include "core/pixel_word.h"
#include "pixels/entry_pool.h"

struct TinyAveragePixel {
    using Entry = NoEntry;
    static constexpr unsigned Provided = MethodBit(PixelMethod::TinyAverage);
    static constexpr uint16_t Size = 8;
    static constexpr uint16_t DynamicSize = 0;
    static constexpr int StrayRank = 100;
    static const char* TypeName() { return "TinyAverage"; }

    uint32_t packed = 0;  // red*4 in bits 31..22, green*16 in 21..10, blue*4 in 9..0
    uint32_t count = 0;

    void AddWeighted(uint32_t colour, uint32_t weight) {
        uint32_t n = count, m = n + weight;
        if (m == 0) return;
        // 64-bit products: the mean stays right however many colours were taken.
        uint64_t r10 = packed >> 22, g12 = (packed >> 10) & 0xFFF, b10 = packed & 0x3FF;
        r10 = (r10 * n + uint64_t(RedOf(colour)) * 4 * weight) / m;
        g12 = (g12 * n + uint64_t(GreenOf(colour)) * 16 * weight) / m;
        b10 = (b10 * n + uint64_t(BlueOf(colour)) * 4 * weight) / m;
        packed = uint32_t(r10 << 22 | g12 << 10 | b10);
        count = m;
    }
    uint32_t Result() const {
        if (count == 0) return NoPixel;
        return (packed >> 24) << 16 | ((packed >> 14) & 0xFF) << 8 | ((packed >> 2) & 0xFF);
    }

    template <class Pool>
    void Set(uint32_t colour, unsigned, Pool&, const PixelSettings&) {
        AddWeighted(colour, 1);
    }
    template <class Pool>
    uint32_t Get(PixelMethod, unsigned, const Pool&, const PixelSettings&) const {
        return Result();
    }
    template <class Pool>
    void CopyFrom(const TinyAveragePixel& source, const Pool&, Pool&) {
        *this = source;
    }
};
