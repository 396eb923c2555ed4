// The histogram pixel: insertion into the sorted list and its five readings.
#include "pixels/most_used.h"

#include <algorithm>

#include "pixels/average.h"
#include "pixels/tiny_average.h"

void MostUsedPixel::Set(uint32_t colour, unsigned, Pool& pool, const PixelSettings&) {
    MostUsedEntry* entries = Entries(pool);
    MostUsedEntry* end = entries + length;
    MostUsedEntry* at = std::lower_bound(entries, end, colour,
                                         [](const MostUsedEntry& e, uint32_t c) { return e.colour < c; });
    if (at != end && at->colour == colour) {
        if (at->count != 0xFFFF) ++at->count;
        return;
    }
    Insert(uint32_t(at - entries), MostUsedEntry{colour, 1, 0}, pool);
}

uint32_t MostUsedPixel::MostUsedColour(const Pool& pool) const {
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

uint32_t MostUsedPixel::Get(int method, unsigned, const Pool& pool, const PixelSettings& settings) const {
    switch (method) {
        case MostUsed: return MostUsedColour(pool);
        case LeastUsed: return LeastUsedColour(pool);
        case TinyAverage: return TinyAverageColour(pool);
        case ActionAvg: return ActionAverageColour(pool, settings.UseYUV);
        default: return AverageColour(pool, settings.UseYUV);
    }
}
