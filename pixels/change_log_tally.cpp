// The running tally of a change log: the total of every colour the log
// showed, kept at the end of the log's room while frames arrive, so that the
// most used colour is known without tallying the log.
//
// It must pick exactly what tallying the log picks (ColourTally): totals
// saturated at 65535, the greatest total winning and, of equal totals, the
// lowest colour word. While frames arrive in order a Set only ever adds to
// totals, one colour at a time: keeping the leader in front and comparing
// with it after each addition (TakesTheLead) keeps the pick exact. A Set that
// rewrites the past (a frame at or before the log's last one) tallies the
// log anew.
#include "pixels/change_log.h"

#include <algorithm>
#include <cstring>

#include "pixels/colour_tally.h"

namespace {

constexpr uint32_t Saturated = 0xFFFF;

uint32_t Added(uint32_t total, uint64_t frames) {
    return uint32_t(std::min<uint64_t>(uint64_t(total) + frames, Saturated));
}

}  // namespace

uint32_t ChangeLogPixel::TallySlots(const Pool& pool) const {
    const ChangeLogEntry* top = TallyTop(pool);
    if (!top) return 0;
    const uint32_t colours = TallyColours(*top);
    return colours ? colours : 1;
}

void ChangeLogPixel::InsertEntry(uint32_t position, ChangeLogEntry entry, Pool& pool, bool tallyMayGrow) {
    const uint32_t slots = TallySlots(pool);
    if (length + slots == capacity) {
        if (slots > 0 && !tallyMayGrow) {
            // Reserved room goes to the log: the tally gives way, down to
            // the mark that it is not kept, and that mark to the last entry
            // (after which the log fills its room and has no tally).
            if (slots > 1) pool.At(offset)[capacity - 1].frameno = 0;
        } else {
            Grow(pool);
        }
    }
    Insert(position, entry, pool);  // there is room: the list does not move
}

void ChangeLogPixel::Grow(Pool& pool) {
    const uint32_t slots = TallySlots(pool);
    const uint32_t grown = capacity ? capacity * 2 : 1;
    const uint32_t moved = pool.Allocate(grown);
    ChangeLogEntry* target = pool.At(moved);
    if (capacity) {
        const ChangeLogEntry* source = pool.At(offset);
        std::memcpy(target, source, length * sizeof(ChangeLogEntry));
        std::memcpy(target + grown - slots, source + capacity - slots, slots * sizeof(ChangeLogEntry));
    }
    pool.Release(offset, capacity);
    offset = moved;
    capacity = grown;
    // A long log that had no room for a tally (a copy, or a reserved log
    // that its entries filled) now has room for one that is not there yet:
    // the Set that grew it tallies it before anything reads it.
}

void ChangeLogPixel::Count(uint32_t colour, uint64_t frames, Pool& pool, bool mayGrow) {
    if (frames == 0) return;
    const ChangeLogEntry* kept = TallyTop(pool);
    if (!kept) return;
    uint32_t colours = TallyColours(*kept);
    if (colours == 0) return;
    ChangeLogEntry* e = pool.At(offset);
    ChangeLogEntry* top = e + capacity - 1;
    if (top->colour == colour) {
        top->frameno = colours << 16 | Added(top->frameno & Saturated, frames);
        return;
    }
    // The others, the most recently counted first (one step in a frame
    // that continues a run of the background, and few for the colours of
    // what passes over it).
    uint32_t j = 1;
    while (j < colours && top[-int32_t(j)].colour != colour) ++j;
    uint32_t total;
    if (j < colours) {
        total = Added(top[-int32_t(j)].frameno, frames);
    } else {
        if (colours == TallyLimit || (length + colours == capacity && !mayGrow)) {
            top->frameno = 0;  // no longer kept: the log is tallied when read
            return;
        }
        if (length + colours == capacity) {
            Grow(pool);
            e = pool.At(offset);
            top = e + capacity - 1;
        }
        total = Added(0, frames);
        ++colours;
        top->frameno = colours << 16 | (top->frameno & Saturated);
    }
    // To the front: the colours counted more recently move back by one.
    std::memmove(top - j, top - j + 1, (j - 1) * sizeof(ChangeLogEntry));
    const uint32_t leader = top->frameno & Saturated;
    if (TakesTheLead(total, colour, leader, top->colour)) {
        top[-1] = ChangeLogEntry{leader, top->colour};
        *top = ChangeLogEntry{colours << 16 | total, colour};
    } else {
        top[-1] = ChangeLogEntry{total, colour};
    }
}

void ChangeLogPixel::Retally(Pool& pool, bool mayGrow) {
    if (length <= ShortLog) return;
    if (length == capacity) {
        if (!mayGrow) return;
        Grow(pool);
    }
    ChangeLogEntry* e = pool.At(offset);
    const LogView log = View(pool);
    e[capacity - 1] = ChangeLogEntry{1u << 16 | Added(0, log.Duration(0)), log[0].colour};
    for (uint32_t i = 1; i < length; ++i) {
        // Counting may move the list.
        const LogView now = View(pool);
        Count(now[i].colour, now.Duration(i), pool, mayGrow);
        const ChangeLogEntry* top = TallyTop(pool);
        if (!top || TallyColours(*top) == 0) return;
    }
}
