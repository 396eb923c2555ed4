// The change log pixel: recording observations compactly, and the static
// results derived from the log (first, last, solid, averages, most and least
// used, and the most used of the first or last frames).
#include "pixels/change_log.h"

#include <algorithm>
#include <cstdlib>

#include "pixels/average.h"
#include "pixels/colour_tally.h"
#include "pixels/solid.h"
#include "pixels/tiny_average.h"

void ChangeLogPixel::SetAnyhow(uint32_t colour, unsigned frameno, Pool& pool, const PixelSettings& settings) {
    // Without alignment every frame covers the pixel, so one reservation of
    // one entry per input frame saves all later growth.
    if (length == 0 && !settings.AutoAlign && capacity < settings.InputFrameCount)
        Reserve(settings.InputFrameCount, pool);
    // Nor does anything read the background frame after frame then: the
    // tally only takes what room the reservation leaves.
    const bool tallyMayGrow = settings.AutoAlign;

    const uint32_t before = length;
    const bool tallied = TallyTop(pool) != nullptr;
    const ChangeLogEntry last = before ? pool.At(offset)[before - 1] : ChangeLogEntry{0, NoPixel};
    const bool appends = before == 0 || frameno > last.frameno;
    Record(colour, frameno, pool, tallyMayGrow);
    if (length <= ShortLog) return;
    if (!tallied || !appends) {
        Retally(pool, tallyMayGrow);
        return;
    }
    // A frame after the last: the last entry's colour now lasts until this
    // frame, and this frame adds one to its own colour.
    Count(last.colour, uint64_t(frameno) - last.frameno - 1, pool, tallyMayGrow);
    Count(colour, 1, pool, tallyMayGrow);
}

void ChangeLogPixel::Record(uint32_t colour, unsigned frameno, Pool& pool, bool tallyMayGrow) {
    uint32_t r = length;
    if (length == 0 || frameno <= pool.At(offset)[length - 1].frameno) {
        ChangeLogEntry* e = capacity ? pool.At(offset) : nullptr;
        r = uint32_t(std::lower_bound(e, e + length, frameno,
                                      [](const ChangeLogEntry& x, uint32_t f) { return x.frameno < f; }) -
                     e);
        if (r < length && e[r].frameno == frameno) {
            e[r].colour = colour;
            return;
        }
    }
    if (r > 0) {
        ChangeLogEntry* e = pool.At(offset);
        ChangeLogEntry& previous = e[r - 1];
        bool endMarker = r >= 2 && e[r - 2].colour == previous.colour;
        if (colour == previous.colour) {
            if (endMarker) {  // the run goes on: move its end marker
                previous.frameno = frameno;
                return;
            }
        } else if (endMarker) {  // the run ended: its end marker becomes the new colour
            previous = ChangeLogEntry{frameno, colour};
            return;
        }
    }
    InsertEntry(r, ChangeLogEntry{frameno, colour}, pool, tallyMayGrow);
}

uint32_t ChangeLogPixel::GetFromLog(PixelMethod method, unsigned frameno, const Pool& pool,
                                    const PixelSettings& settings, const KnownStatics* known) const {
    LogView log = View(pool);
    switch (method) {
        case PixelMethod::ChangeLog: return LogChangeLogAt(log, frameno, settings, known);
        case PixelMethod::LoopingAvg: return LogLoopingAvgAt(log, frameno, settings, known);
        case PixelMethod::LoopingLog: return LogLoopingLogAt(log, frameno, settings, known);
        case PixelMethod::Last:
        case PixelMethod::Solid:
        case PixelMethod::FirstNMost:
        case PixelMethod::LastNMost:
        case PixelMethod::Average:
        case PixelMethod::TinyAverage:
        case PixelMethod::ActionAvg:
        case PixelMethod::MostUsed:
        case PixelMethod::LeastUsed: return LogStaticResult(log, method, settings);
        default: return LogStaticResult(log, PixelMethod::First, settings);
    }
}

namespace {

TallyPick TallyWhole(const LogView& log) {
    if (log.empty()) return {};
    // A pixel that only ever showed one colour (a static background) needs no sorting.
    uint32_t only = log[0].colour;
    uint32_t i = 1;
    while (i < log.length && log[i].colour == only) ++i;
    if (i == log.length) {
        uint64_t frames = uint64_t(log[log.length - 1].frameno) - log[0].frameno + 1;
        return {only, frames < 0xFFFF ? only : NoPixel};
    }
    ColourTally tally;
    for (uint32_t i = 0; i < log.length; ++i) tally.Add(log[i].colour, log.Duration(i));
    return tally.Pick();
}

// The most (or, for a negative length, least) used colour among the first
// or last |length| frames of the span; length 0 picks the first (last)
// colour that is not the log's most used one.
uint32_t EndWindowResult(const LogView& log, bool fromEnd, int length) {
    if (length == 0) {
        uint32_t most = TallyWhole(log).most;
        for (uint32_t k = 0; k < log.length; ++k) {
            uint32_t colour = log[fromEnd ? log.length - 1 - k : k].colour;
            if (colour != most) return colour;
        }
        return most;
    }
    int64_t frames = std::llabs(int64_t(length));
    // The window is [low, high).
    int64_t low, high;
    if (fromEnd) {
        high = int64_t(log[log.length - 1].frameno) + 1;
        low = std::max<int64_t>(0, high - frames);
    } else {
        low = log[0].frameno;
        high = low + frames;
    }
    ColourTally tally;
    for (uint32_t i = 0; i < log.length; ++i) {
        int64_t start = log[i].frameno, end = start + log.Duration(i);
        if (end <= low || start >= high) continue;
        tally.Add(log[i].colour, uint64_t(std::min(end, high) - std::max(start, low)));
    }
    TallyPick pick = tally.Pick();
    return length > 0 ? pick.most : pick.least;
}

}  // namespace

uint32_t LogStaticResult(const LogView& log, PixelMethod method, const PixelSettings& settings) {
    if (log.empty()) return NoPixel;
    const bool yuv = settings.UseYUV;
    switch (method) {
        case PixelMethod::First: return log[0].colour;
        case PixelMethod::Last: return log[log.length - 1].colour;
        case PixelMethod::Solid: {
            SolidPixel solid;
            for (uint32_t i = 0; i < log.length; ++i) solid.SetRepeated(log[i].colour, log.Duration(i));
            return solid.Result();
        }
        case PixelMethod::FirstNMost: return EndWindowResult(log, false, settings.FirstLastLength);
        case PixelMethod::LastNMost: return EndWindowResult(log, true, settings.FirstLastLength);
        case PixelMethod::Average: {
            AveragePixel sum;
            for (uint32_t i = 0; i < log.length; ++i) sum.AddWeighted(log[i].colour, log.Duration(i), yuv);
            return sum.Result(yuv);
        }
        case PixelMethod::TinyAverage: {
            TinyAveragePixel sum;
            for (uint32_t i = 0; i < log.length; ++i) sum.AddWeighted(log[i].colour, log.Duration(i));
            return sum.Result();
        }
        case PixelMethod::ActionAvg: {
            // The most used colour counts once, everything else by duration.
            uint32_t most = TallyWhole(log).most;
            AveragePixel sum;
            if (most != NoPixel) sum.AddWeighted(most, 1, yuv);
            for (uint32_t i = 0; i < log.length; ++i)
                if (log[i].colour != most) sum.AddWeighted(log[i].colour, log.Duration(i), yuv);
            return sum.count ? sum.Result(yuv) : most;
        }
        case PixelMethod::LeastUsed: return TallyWhole(log).least;
        default: return TallyWhole(log).most;
    }
}
