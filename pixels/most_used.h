// MostUsedPixel: a histogram of the colour words seen in a pixel.
//
// Answers MostUsed, LeastUsed, Average, TinyAverage and ActionAvg. The entries
// are kept sorted by colour word with each colour once; the list lives in the
// block's EntryPool and doubles its capacity when full. Counts are 16 bits
// and saturate at 65535.
#pragma once

#include <cstdint>

#include "input/pixel_word.h"
#include "pixels/entry_pool.h"
#include "pixels/pixel_method.h"

struct MostUsedEntry {
    uint32_t colour;
    uint16_t count;
    uint16_t unused;
};
static_assert(sizeof(MostUsedEntry) == 8, "a histogram entry takes 8 bytes");

struct MostUsedPixel {
    using Entry = MostUsedEntry;
    using Pool = EntryPool<MostUsedEntry>;
    static constexpr unsigned Provided =
        MethodBit(Average) | MethodBit(TinyAverage) | MethodBit(ActionAvg) | MethodBit(MostUsed) | MethodBit(LeastUsed);
    static constexpr uint16_t Size = 12;
    static constexpr uint16_t DynamicSize = 16;
    static constexpr int StrayRank = 100;
    static const char* TypeName() { return "MostUsed"; }

    uint32_t offset = 0;    // first entry in the block's pool
    uint32_t length = 0;    // entries in use
    uint32_t capacity = 0;  // entries allocated; 0 = no list

    void Set(uint32_t colour, unsigned frameno, Pool& pool);
    uint32_t Get(int method, unsigned frameno, const Pool& pool) const;
    // A copy of `source` (whose list lives in sourcePool) with capacity = length.
    void CopyFrom(const MostUsedPixel& source, const Pool& sourcePool, Pool& pool);

    const MostUsedEntry* begin(const Pool& pool) const { return capacity ? pool.At(offset) : nullptr; }

    // The individual results; each is NoPixel when there is nothing to tell.
    uint32_t MostUsedColour(const Pool& pool) const;
    uint32_t LeastUsedColour(const Pool& pool) const;
    uint32_t AverageColour(const Pool& pool) const;
    uint32_t TinyAverageColour(const Pool& pool) const;
    uint32_t ActionAverageColour(const Pool& pool) const;
};
