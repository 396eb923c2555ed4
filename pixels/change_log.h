// ChangeLogPixel: a compact log of the colours a pixel showed and when.
//
// The only pixel type with the animated methods (ChangeLog, LoopingLog,
// LoopingAvg) and FirstNMost/LastNMost; it answers every other method by
// deriving it from the log. Entries are sorted by frame number, and a run of
// one colour keeps at most two entries: its first frame and, while it is the
// latest run, an end marker at its latest frame. The list lives in the
// block's EntryPool and doubles its capacity when full.
//
// The aligner reads the background (MostUsed by default) of every pixel
// under a new frame, frame after frame, so a long log keeps its tally up to
// date as it grows instead of being tallied at each read: the most used
// colour is then one load. The tally lives at the far end of the log's room
// (change_log_tally.cpp), so the record stays three words.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/pixel_method.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "pixels/playback_count.h"
#include "pixels/pooled_list.h"

struct ChangeLogEntry {
    uint32_t frameno;
    uint32_t colour;
};
static_assert(sizeof(ChangeLogEntry) == 8, "a log entry takes 8 bytes");

// Read-only view of one log. The colour of frame t is that of the latest
// entry at or before t; an entry lasts until the next one, the last entry
// one frame.
struct LogView {
    const ChangeLogEntry* entries = nullptr;
    uint32_t length = 0;

    bool empty() const { return length == 0; }
    const ChangeLogEntry& operator[](uint32_t i) const { return entries[i]; }
    uint32_t Duration(uint32_t i) const {
        return i + 1 < length ? entries[i + 1].frameno - entries[i].frameno : 1;
    }
    // Index of the first entry whose frame number is above t (length if none).
    uint32_t FirstAfter(uint64_t t) const;
};

// The static readings of a log (every one NoPixel for an empty log):
// First, Last, Solid, FirstNMost, LastNMost, Average, TinyAverage, ActionAvg,
// MostUsed, LeastUsed; any other method gives MostUsed.
uint32_t LogStaticResult(const LogView& log, PixelMethod method, const PixelSettings& settings);

// Static results of one pixel that the caller already holds, so that
// playing a log back at every output frame does not tally it again each
// time. A method not listed is computed from the log.
struct KnownStatics {
    int count = 0;  // of the entries below
    PixelMethod method[2] = {PixelMethod::MostUsed, PixelMethod::MostUsed};
    uint32_t value[2] = {0, 0};
};

// The static methods (one or two) that the playback of animated `method`
// falls back on under these settings; returns how many it wrote.
int PlaybackStaticMethods(PixelMethod method, const PixelSettings& settings, PixelMethod methods[2]);

// The animated readings at output frame t (--motionblur, --looplength and
// the background methods from the settings).
uint32_t LogChangeLogAt(const LogView& log, uint32_t t, const PixelSettings& settings,
                        const KnownStatics* known = nullptr);
// ChangeLog at frame t for a reader that plays the log forward: `after`
// holds FirstAfter of an earlier frame (0 always will do) and is moved on
// to FirstAfter(t). Equal to LogChangeLogAt. Without motion blur, `until`
// (when given) is set to the frame up to which (exclusive) the pixel shows
// that colour: the next entry's, the one after the last entry, or
// 0xFFFFFFFF when it never changes again.
uint32_t LogChangeLogFrom(const LogView& log, uint32_t t, uint32_t& after, const PixelSettings& settings,
                          const KnownStatics* known, uint32_t* until = nullptr);
// Adds to `count` what ChangeLog's pictures 0 .. pictures - 1 show at this
// pixel, as counting the pictures one after another would (PlaybackCount).
// Without motion blur only, where a picture shows the log's colour or one of
// the before/after backgrounds.
void LogCountPlayback(const LogView& log, uint32_t pictures, const PixelSettings& settings, PlaybackCount& count);
uint32_t LogLoopingLogAt(const LogView& log, uint32_t t, const PixelSettings& settings,
                         const KnownStatics* known = nullptr);
uint32_t LogLoopingAvgAt(const LogView& log, uint32_t t, const PixelSettings& settings,
                         const KnownStatics* known = nullptr);

struct ChangeLogPixel : PooledList<ChangeLogEntry> {
    using Entry = ChangeLogEntry;
    static constexpr unsigned Provided = AllMethodsMask;
    static constexpr uint16_t Size = 12;
    static constexpr uint16_t DynamicSize = 32;
    static constexpr int StrayRank = 100;
    static const char* TypeName() { return "ChangeLog"; }

    void Set(uint32_t colour, unsigned frameno, Pool& pool, const PixelSettings& settings) {
        if (!ContinueRun(colour, frameno, pool)) SetAnyhow(colour, frameno, pool, settings);
    }
    // Set, when it only continues the latest run (ContinueRun), and true;
    // otherwise the pixel stays as it was and the answer is false. Touches
    // only the pixel's own entries, so pixels of one block may take it
    // side by side.
    static constexpr bool SetsInPlace = true;
    bool SetInPlace(uint32_t colour, unsigned frameno, Pool& pool, const PixelSettings&) {
        return ContinueRun(colour, frameno, pool);
    }
    uint32_t Get(PixelMethod method, unsigned frameno, const Pool& pool, const PixelSettings& settings,
                 const KnownStatics* known = nullptr) const {
        if (method == PixelMethod::MostUsed) {
            if (length <= 2) return MostUsedOfTwo(pool);
            const ChangeLogEntry* top = TallyTop(pool);
            if (top && TallyColours(*top) != 0) return top->colour;
        }
        return GetFromLog(method, frameno, pool, settings, known);
    }
    // MostUsed of a log of at most two entries, which most pixels of a map
    // have (one colour, or one change): the first colour lasts until the
    // second, which lasts one frame; a tie goes to the lower word.
    uint32_t MostUsedOfTwo(const Pool& pool) const {
        if (length == 0) return NoPixel;
        const ChangeLogEntry* e = pool.At(offset);
        if (length == 1 || e[1].frameno - e[0].frameno > 1) return e[0].colour;
        return std::min(e[0].colour, e[1].colour);
    }

    // Asks for the entries that placing a colour reads, for a pixel that
    // will be placed soon: the last entry and, past the log, the tally's
    // top. Lists lie wherever their pixels first needed room, and waiting
    // for each one would dominate the placing.
    void PrefetchList(const Pool& pool) const {
        if (length == 0) return;
        const ChangeLogEntry* e = pool.At(offset);
        __builtin_prefetch(e + (length - 1), 1);
        if (length > ShortLog && length < capacity) __builtin_prefetch(e + (capacity - 1), 1);
    }

    // Asks for what Get(MostUsed) reads, for a pixel whose background will
    // be read soon: the two entries of a short log, else the tally's top.
    void PrefetchBackground(const Pool& pool) const {
        if (length == 0) return;
        const ChangeLogEntry* e = pool.At(offset);
        __builtin_prefetch(length <= ShortLog || length >= capacity ? e : e + (capacity - 1));
    }

    LogView View(const Pool& pool) const { return {Entries(pool), length}; }
    // ChangeLog through a playback cursor (LogChangeLogFrom).
    uint32_t GetChangeLogFrom(unsigned frameno, uint32_t& after, const Pool& pool, const PixelSettings& settings,
                              const KnownStatics* known, uint32_t* until = nullptr) const {
        return LogChangeLogFrom(View(pool), frameno, after, settings, known, until);
    }

    void CountPlayback(uint32_t pictures, const Pool& pool, const PixelSettings& settings,
                       PlaybackCount& count) const {
        LogCountPlayback(View(pool), pictures, settings, count);
    }

    // For the block's StaticCache.
    using Known = KnownStatics;
    static int PlaybackStatics(PixelMethod method, const PixelSettings& settings, PixelMethod methods[2]) {
        return PlaybackStaticMethods(method, settings, methods);
    }

    // The running tally, at the end of the list's room and growing towards
    // the log, present exactly when the log holds more than ShortLog
    // entries and less than its room (a log is never shortened):
    //   entry capacity-1: the most used colour; frameno = its total in the
    //     low 16 bits, the number of colours kept in the high 16;
    //   entries capacity-1-j, 0 < j < colours kept: the other colours, the
    //     most recently counted first; frameno = the total.
    // Totals saturate at 65535 as the tally's do. Zero colours kept means
    // that the log is tallied when read: it showed more than TallyLimit
    // colours (the noise of lossy frames), or its reserved room was needed
    // for entries. A copy (capacity = length) keeps no tally until its
    // first Set. A log of one run or one change needs none: MostUsedOfTwo.
    static constexpr uint32_t ShortLog = 2;
    static constexpr uint32_t TallyLimit = 255;
    static uint32_t TallyColours(const ChangeLogEntry& top) { return top.frameno >> 16; }
    const ChangeLogEntry* TallyTop(const Pool& pool) const {
        return length > ShortLog && length < capacity ? pool.At(offset) + (capacity - 1) : nullptr;
    }

private:
    // Set of a frame after the log's last one in the colour of its latest
    // run, which has its end marker, with a tally (if kept) that this colour
    // leads: by far the commonest Set, a background seen again under the
    // next frame, and one that needs no new room. It moves the end marker
    // and adds the frames since to the leader, as the full Set would, and
    // returns true; anything else it leaves alone, returning false.
    bool ContinueRun(uint32_t colour, unsigned frameno, Pool& pool) {
        if (length < 2) return false;
        ChangeLogEntry* e = pool.At(offset);
        ChangeLogEntry& last = e[length - 1];
        if (frameno <= last.frameno || last.colour != colour || e[length - 2].colour != colour) return false;
        if (length > ShortLog) {
            // A long log without its tally's room is tallied anew by Set.
            if (length >= capacity) return false;
            ChangeLogEntry& top = e[capacity - 1];
            const uint32_t colours = TallyColours(top);
            if (colours != 0) {
                if (top.colour != colour) return false;
                const uint32_t total = uint32_t(std::min<uint64_t>(uint64_t(top.frameno & 0xFFFF) + (frameno - last.frameno), 0xFFFF));
                top.frameno = colours << 16 | total;
            }
        }
        last.frameno = frameno;
        return true;
    }
    // Set in every other case.
    void SetAnyhow(uint32_t colour, unsigned frameno, Pool& pool, const PixelSettings& settings);
    uint32_t GetFromLog(PixelMethod method, unsigned frameno, const Pool& pool, const PixelSettings& settings,
                        const KnownStatics* known) const;
    // The log itself: Set without the tally.
    void Record(uint32_t colour, unsigned frameno, Pool& pool, bool tallyMayGrow);
    // Entries the tally takes (0 when there is none).
    uint32_t TallySlots(const Pool& pool) const;
    // Insert that keeps the tally at the end of the room.
    void InsertEntry(uint32_t position, ChangeLogEntry entry, Pool& pool, bool tallyMayGrow);
    // Doubles the room, log and tally moving along.
    void Grow(Pool& pool);
    // Adds `frames` to the total of `colour` (a kept tally only).
    void Count(uint32_t colour, uint64_t frames, Pool& pool, bool mayGrow);
    // The tally of the whole log, anew.
    void Retally(Pool& pool, bool mayGrow);
};
