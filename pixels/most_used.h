// MostUsedPixel: a histogram of the colour words seen in a pixel.
//
// Answers MostUsed, LeastUsed, Average, TinyAverage and ActionAvg. The entries
// are kept sorted by colour word with each colour once; the list lives in the
// block's EntryPool and doubles its capacity when full. Counts are 16 bits
// and saturate at 65535.
#pragma once

#include <cstdint>

#include "core/pixel_method.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "pixels/pooled_list.h"

struct MostUsedEntry {
    uint32_t colour;
    uint16_t count;
    uint16_t unused;
};
static_assert(sizeof(MostUsedEntry) == 8, "a histogram entry takes 8 bytes");

struct MostUsedPixel : PooledList<MostUsedEntry> {
    using Entry = MostUsedEntry;
    static constexpr unsigned Provided = MethodBit(PixelMethod::Average) | MethodBit(PixelMethod::TinyAverage) |
                                         MethodBit(PixelMethod::ActionAvg) | MethodBit(PixelMethod::MostUsed) |
                                         MethodBit(PixelMethod::LeastUsed);
    static constexpr uint16_t Size = 12;
    static constexpr uint16_t DynamicSize = 16;
    static constexpr int StrayRank = 100;
    static const char* TypeName() { return "MostUsed"; }

    void Set(uint32_t colour, unsigned frameno, Pool& pool, const PixelSettings& settings);
    // Set, if that needs no new room in the pool, and true; otherwise the
    // pixel stays as it was and the answer is false. Touches only the
    // pixel's own entries, so pixels of one block may take it side by side.
    static constexpr bool SetsInPlace = true;
    bool SetInPlace(uint32_t colour, unsigned frameno, Pool& pool, const PixelSettings& settings);
    // The most used colour, the background of a default run, is asked for
    // at tens of thousands of pixels per frame: it is answered inline.
    uint32_t Get(PixelMethod method, unsigned, const Pool& pool, const PixelSettings& settings) const {
        return method == PixelMethod::MostUsed ? MostUsedColour(pool) : GetOther(method, pool, settings);
    }

    const MostUsedEntry* begin(const Pool& pool) const { return Entries(pool); }

    // The individual results; each is NoPixel when there is nothing to tell.
    uint32_t MostUsedColour(const Pool& pool) const {
        const MostUsedEntry* e = begin(pool);
        uint32_t best = NoPixel;
        unsigned bestCount = 0;
        for (uint32_t i = 0; i < length; ++i)
            if (e[i].count > bestCount) {
                bestCount = e[i].count;
                best = e[i].colour;
            }
        return best;
    }
    uint32_t LeastUsedColour(const Pool& pool) const;
    uint32_t AverageColour(const Pool& pool, bool useYuv) const;
    uint32_t TinyAverageColour(const Pool& pool) const;
    uint32_t ActionAverageColour(const Pool& pool, bool useYuv) const;

private:
    uint32_t GetOther(PixelMethod method, const Pool& pool, const PixelSettings& settings) const;
    // Counts the colour, inserting it if new; a full list grows only if MayGrow.
    template <bool MayGrow>
    bool Add(uint32_t colour, Pool& pool);
};
