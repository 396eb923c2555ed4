// MostUsedPixel: a histogram of the colour words seen in a pixel.
//
// Answers MostUsed, LeastUsed, Average, TinyAverage and ActionAvg. Counts
// are 16 bits and saturate at 65535.
//
// The most used colour is the background of a default run: the aligner reads
// it at every pixel under each new frame, and the picture at the end at
// every pixel of the canvas. So the pixel keeps it up to date as colours
// arrive, in its record, and reading it touches nothing else. The record
// stays three words:
//   - no colour yet: length 0, leader NoPixel;
//   - one colour, as most pixels of a map have: length 1, the colour is the
//     leader and `offset` holds its count; there is no list;
//   - more: a list of `length` entries sorted by colour word, each colour
//     once, in the block's EntryPool at `offset`, with room for the next
//     power of two of `length` entries (growing by doubling, so the room is
//     known from the length); the `lead` of one entry, the first that the
//     search for a colour reads, holds the leader's count, and the
//     leader's own entry keeps the count it had when it took the lead: so
//     counting the leader again, which most frames of a pixel do, is one
//     increment without a search, and the old leader's count goes back to
//     its entry when another colour takes the lead.
#pragma once

#include <cstdint>

#include "core/pixel_method.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "pixels/entry_pool.h"

struct MostUsedEntry {
    uint32_t colour;
    uint16_t count;
    uint16_t lead;  // in one entry of a list the leader's count (LeadSlot); elsewhere left as it was
};
static_assert(sizeof(MostUsedEntry) == 8, "a histogram entry takes 8 bytes");

struct MostUsedPixel {
    using Entry = MostUsedEntry;
    using Pool = EntryPool<MostUsedEntry>;
    static constexpr unsigned Provided = MethodBit(PixelMethod::Average) | MethodBit(PixelMethod::TinyAverage) |
                                         MethodBit(PixelMethod::ActionAvg) | MethodBit(PixelMethod::MostUsed) |
                                         MethodBit(PixelMethod::LeastUsed);
    static constexpr uint16_t Size = 12;
    static constexpr uint16_t DynamicSize = 16;
    static constexpr int StrayRank = 100;
    static const char* TypeName() { return "MostUsed"; }

    uint32_t offset = 0;        // the list's first entry; with one colour, its count
    uint32_t length = 0;        // colours seen
    uint32_t leader = NoPixel;  // the most used colour; of equal counts, the lowest word

    void Set(uint32_t colour, unsigned, Pool& pool, const PixelSettings&) {
        if (!CountsAlone(colour, pool)) AddToList(colour, pool, true);
    }
    // Set, if that needs no new room in the pool, and true; otherwise the
    // pixel stays as it was and the answer is false. Touches only the
    // pixel's own entries, so pixels of one block may take it side by side.
    static constexpr bool SetsInPlace = true;
    bool SetInPlace(uint32_t colour, unsigned, Pool& pool, const PixelSettings&) {
        return CountsAlone(colour, pool) || AddToList(colour, pool, false);
    }
    uint32_t Get(PixelMethod method, unsigned, const Pool& pool, const PixelSettings& settings) const {
        return method == PixelMethod::MostUsed ? leader : GetOther(method, pool, settings);
    }

    // Entries of the pool the list takes (0 for none).
    uint32_t Capacity() const { return length < 2 ? 0 : 1u << (32 - __builtin_clz(length - 1)); }
    // Colour i of the histogram in ascending word order, with its count
    // (the `lead` of the result is unspecified).
    MostUsedEntry EntryAt(const Pool& pool, uint32_t i) const {
        if (length == 1) return MostUsedEntry{leader, uint16_t(offset), 0};
        MostUsedEntry entry = pool.At(offset)[i];
        if (entry.colour == leader) entry.count = pool.At(offset)[LeadSlot(length)].lead;
        return entry;
    }
    void CopyFrom(const MostUsedPixel& source, const Pool& sourcePool, Pool& pool);
    // Asks for the entry that placing a colour reads first, for a pixel
    // that will be placed soon: lists lie wherever their pixels first needed
    // room, and waiting for each one would dominate the placing.
    void PrefetchList(const Pool& pool) const {
        if (length >= 2) __builtin_prefetch(pool.At(offset) + LeadSlot(length), 1);
    }

    // The individual results; each is NoPixel when there is nothing to tell.
    uint32_t MostUsedColour() const { return leader; }
    uint32_t LeastUsedColour(const Pool& pool) const;
    uint32_t AverageColour(const Pool& pool, bool useYuv) const;
    uint32_t TinyAverageColour(const Pool& pool) const;
    uint32_t ActionAverageColour(const Pool& pool, bool useYuv) const;

    // A list longer than this is narrowed down to such a run before the
    // entries below a colour are counted (most_used.cpp).
    static constexpr uint32_t CountedRun = 64;
    // The entry of a list that keeps the leader's count: one that the search
    // for a colour reads in any case (the first one that a walk or a count
    // reads, or the first probe of the narrowing), so that keeping the
    // count costs no load of its own.
    static uint32_t LeadSlot(uint32_t length) { return length > CountedRun ? length / 2 - 1 : 0; }

private:
    // Counts the colour when that needs no search: nothing seen yet, or the
    // leader seen again, which under a still or returning camera is nearly
    // every colour a pixel is given.
    bool CountsAlone(uint32_t colour, Pool& pool) {
        if (length == 0) {
            length = 1;
            offset = 1;
            leader = colour;
            return true;
        }
        if (colour != leader) return false;
        if (length == 1) {
            if (offset != 0xFFFF) ++offset;
        } else {
            uint16_t& lead = pool.At(offset)[LeadSlot(length)].lead;
            if (lead != 0xFFFF) ++lead;
        }
        return true;
    }
    // Counts the colour in the list, making or growing it if `mayGrow`;
    // false, with nothing changed, when that needs room and may not grow.
    bool AddToList(uint32_t colour, Pool& pool, bool mayGrow);
    // Calls f(colour, count) for each colour in ascending word order.
    template <class F>
    void ForEach(const Pool& pool, F f) const {
        if (length == 1) {
            f(leader, offset);
            return;
        }
        if (length == 0) return;
        const MostUsedEntry* e = pool.At(offset);
        const uint32_t lead = e[LeadSlot(length)].lead;
        for (uint32_t i = 0; i < length; ++i) f(e[i].colour, e[i].colour == leader ? lead : uint32_t(e[i].count));
    }
    uint32_t GetOther(PixelMethod method, const Pool& pool, const PixelSettings& settings) const;
};
