// The histogram pixel: insertion into the sorted list and its five readings.
#include "pixels/most_used.h"

#include <algorithm>

#include "pixels/average.h"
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
constexpr uint32_t CountedRun = 64;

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

template <bool MayGrow>
bool MostUsedPixel::Add(uint32_t colour, Pool& pool) {
    MostUsedEntry* entries = Entries(pool);
    const uint32_t at = PlaceOf(entries, length, colour);
    if (at != length && entries[at].colour == colour) {
        if (entries[at].count != 0xFFFF) ++entries[at].count;
        return true;
    }
    if (!MayGrow && length == capacity) return false;
    Insert(at, MostUsedEntry{colour, 1, 0}, pool);
    return true;
}

void MostUsedPixel::Set(uint32_t colour, unsigned, Pool& pool, const PixelSettings&) { Add<true>(colour, pool); }

bool MostUsedPixel::SetInPlace(uint32_t colour, unsigned, Pool& pool, const PixelSettings&) {
    return Add<false>(colour, pool);
}

uint32_t MostUsedPixel::LeastUsedColour(const Pool& pool) const {
    const MostUsedEntry* e = begin(pool);
    uint32_t best = NoPixel;
    unsigned bestCount = 0xFFFF;
    for (uint32_t i = 0; i < length; ++i)
        if (e[i].count < bestCount) {
            bestCount = e[i].count;
            best = e[i].colour;
        }
    return best;
}

uint32_t MostUsedPixel::AverageColour(const Pool& pool, bool useYuv) const {
    const MostUsedEntry* e = begin(pool);
    AveragePixel sum;
    for (uint32_t i = 0; i < length; ++i) sum.AddWeighted(e[i].colour, e[i].count, useYuv);
    return sum.Result(useYuv);
}

uint32_t MostUsedPixel::TinyAverageColour(const Pool& pool) const {
    const MostUsedEntry* e = begin(pool);
    TinyAveragePixel sum;
    for (uint32_t i = 0; i < length; ++i) sum.AddWeighted(e[i].colour, e[i].count);
    return sum.Result();
}

uint32_t MostUsedPixel::ActionAverageColour(const Pool& pool, bool useYuv) const {
    if (length == 0) return NoPixel;
    // The most frequent colour (normally the background) counts once, every
    // other colour with its full count, so what moved through stands out.
    uint32_t most = MostUsedColour(pool);
    const MostUsedEntry* e = begin(pool);
    AveragePixel sum;
    for (uint32_t i = 0; i < length; ++i)
        sum.AddWeighted(e[i].colour, e[i].colour == most ? 1 : e[i].count, useYuv);
    return sum.count ? sum.Result(useYuv) : most;
}

uint32_t MostUsedPixel::GetOther(PixelMethod method, const Pool& pool, const PixelSettings& settings) const {
    switch (method) {
        case PixelMethod::LeastUsed: return LeastUsedColour(pool);
        case PixelMethod::TinyAverage: return TinyAverageColour(pool);
        case PixelMethod::ActionAvg: return ActionAverageColour(pool, settings.UseYUV);
        default: return AverageColour(pool, settings.UseYUV);
    }
}
