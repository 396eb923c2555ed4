// The histogram pixel: insertion into the sorted list and its five readings.
#include "pixels/most_used.h"

#include <algorithm>
#include <cstring>

#include "pixels/average.h"
#include "pixels/colour_tally.h"
#include "pixels/tiny_average.h"

namespace {

// The place of `colour` in the sorted entries: the number of entries below it.
// Lossy frames leave lists of dozens to hundreds of nearly random colours, on
// which a branching binary search mispredicts at almost every step while it
// waits for the next entry to load. Short lists are counted in one straight
// pass instead, which the compiler vectorises and the prefetcher follows;
// long ones are first narrowed without branches down to such a run. The few
// colours of a lossless pixel, found at the same place frame after frame,
// are walked with a plain early-stopping loop that the branch predictor
// learns.
constexpr uint32_t WalkedRun = 4;
constexpr uint32_t CountedRun = MostUsedPixel::CountedRun;

uint32_t PlaceOf(const MostUsedEntry* entries, uint32_t length, uint32_t colour) {
    if (length <= WalkedRun) {
        uint32_t i = 0;
        while (i < length && entries[i].colour < colour) ++i;
        return i;
    }
    const MostUsedEntry* base = entries;
    uint32_t n = length;
    while (n > CountedRun) {
        const uint32_t half = n / 2;
        base = base[half - 1].colour < colour ? base + half : base;
        n -= half;
    }
    uint32_t below = 0;
    for (uint32_t i = 0; i < n; ++i) below += base[i].colour < colour;
    return uint32_t(base - entries) + below;
}

}  // namespace

bool MostUsedPixel::AddToList(uint32_t colour, Pool& pool, bool mayGrow) {
    if (length == 1) {
        // A second colour: the pixel's first list, of two entries.
        if (!mayGrow) return false;
        const MostUsedEntry alone{leader, uint16_t(offset), 0}, added{colour, 1, 0};
        const uint32_t place = pool.Allocate(2);
        MostUsedEntry* e = pool.At(place);
        e[0] = colour < leader ? added : alone;
        e[1] = colour < leader ? alone : added;
        offset = place;
        length = 2;
        const bool leads = TakesTheLead(1, colour, alone.count, leader);
        if (leads) leader = colour;
        e[LeadSlot(2)].lead = leads ? 1 : alone.count;
        return true;
    }
    MostUsedEntry* e = pool.At(offset);
    const uint32_t at = PlaceOf(e, length, colour);
    uint32_t lead = e[LeadSlot(length)].lead;
    uint32_t total = 1;
    if (at != length && e[at].colour == colour) {
        if (e[at].count != 0xFFFF) ++e[at].count;
        total = e[at].count;
        // (The leader itself is counted without a search: CountsAlone.)
        if (!TakesTheLead(total, colour, lead, leader)) return true;
    } else {
        const uint32_t room = Capacity();
        if (length == room) {
            if (!mayGrow) return false;
            // Full: to a list of twice the room, leaving the new entry's
            // place free.
            const uint32_t place = pool.Allocate(room * 2);
            MostUsedEntry* grown = pool.At(place);
            std::memcpy(grown, e, at * sizeof(MostUsedEntry));
            std::memcpy(grown + at + 1, e + at, (length - at) * sizeof(MostUsedEntry));
            pool.Release(offset, room);
            offset = place;
            e = grown;
        } else {
            std::memmove(e + at + 1, e + at, (length - at) * sizeof(MostUsedEntry));
        }
        e[at] = MostUsedEntry{colour, 1, 0};
        ++length;
    }
    if (TakesTheLead(total, colour, lead, leader)) {
        // The old leader's count, kept in the lead slot, back to its entry.
        e[PlaceOf(e, length, leader)].count = uint16_t(lead);
        leader = colour;
        lead = total;
    }
    e[LeadSlot(length)].lead = uint16_t(lead);
    return true;
}

void MostUsedPixel::CopyFrom(const MostUsedPixel& source, const Pool& sourcePool, Pool& pool) {
    length = source.length;
    leader = source.leader;
    offset = source.offset;
    if (length < 2) return;
    offset = pool.Allocate(Capacity());
    std::memcpy(pool.At(offset), sourcePool.At(source.offset), length * sizeof(MostUsedEntry));
}

uint32_t MostUsedPixel::LeastUsedColour(const Pool& pool) const {
    uint32_t best = NoPixel;
    uint32_t bestCount = 0xFFFF;
    ForEach(pool, [&](uint32_t colour, uint32_t count) {
        if (count < bestCount) {
            bestCount = count;
            best = colour;
        }
    });
    return best;
}

uint32_t MostUsedPixel::AverageColour(const Pool& pool, bool useYuv) const {
    AveragePixel sum;
    ForEach(pool, [&](uint32_t colour, uint32_t count) { sum.AddWeighted(colour, count, useYuv); });
    return sum.Result(useYuv);
}

uint32_t MostUsedPixel::TinyAverageColour(const Pool& pool) const {
    TinyAveragePixel sum;
    ForEach(pool, [&](uint32_t colour, uint32_t count) { sum.AddWeighted(colour, count); });
    return sum.Result();
}

uint32_t MostUsedPixel::ActionAverageColour(const Pool& pool, bool useYuv) const {
    if (length == 0) return NoPixel;
    // The most frequent colour (normally the background) counts once, every
    // other colour with its full count, so what moved through stands out.
    AveragePixel sum;
    ForEach(pool, [&](uint32_t colour, uint32_t count) {
        sum.AddWeighted(colour, colour == leader ? 1 : count, useYuv);
    });
    return sum.count ? sum.Result(useYuv) : leader;
}

uint32_t MostUsedPixel::GetOther(PixelMethod method, const Pool& pool, const PixelSettings& settings) const {
    switch (method) {
        case PixelMethod::LeastUsed: return LeastUsedColour(pool);
        case PixelMethod::TinyAverage: return TinyAverageColour(pool);
        case PixelMethod::ActionAvg: return ActionAverageColour(pool, settings.UseYUV);
        default: return AverageColour(pool, settings.UseYUV);
    }
}
