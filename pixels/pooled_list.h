// A growable list whose entries live in the block's entry pool.
//
// The record is three 32-bit words (pool offset, length, capacity), so a
// pixel type with a list stays 12 bytes even with 64-bit pointers, and no
// pixel pays a heap allocation of its own. The list types derive from it.
#pragma once

#include <cstdint>
#include <cstring>

#include "pixels/entry_pool.h"

template <typename Entry>
struct PooledList {
    using Pool = EntryPool<Entry>;

    uint32_t offset = 0;    // first entry in the block's pool
    uint32_t length = 0;    // entries in use
    uint32_t capacity = 0;  // entries allocated; 0 = no list

    Entry* Entries(Pool& pool) const { return capacity ? pool.At(offset) : nullptr; }
    const Entry* Entries(const Pool& pool) const { return capacity ? pool.At(offset) : nullptr; }

    // Inserts at `position`, moving the later entries up; a full list
    // doubles its capacity (from 0 to 1) and moves to the new range.
    void Insert(uint32_t position, Entry entry, Pool& pool) {
        if (length == capacity) {
            const uint32_t grown = capacity ? capacity * 2 : 1;
            const uint32_t moved = pool.Allocate(grown);
            Entry* target = pool.At(moved);
            if (length) {
                const Entry* source = pool.At(offset);
                std::memcpy(target, source, position * sizeof(Entry));
                std::memcpy(target + position + 1, source + position, (length - position) * sizeof(Entry));
            }
            pool.Release(offset, capacity);
            offset = moved;
            capacity = grown;
            target[position] = entry;
        } else {
            Entry* e = pool.At(offset);
            std::memmove(e + position + 1, e + position, (length - position) * sizeof(Entry));
            e[position] = entry;
        }
        ++length;
    }

    // Moves the list to a range of exactly `entries` entries (at least length).
    void Reserve(uint32_t entries, Pool& pool) {
        const uint32_t moved = pool.Allocate(entries);
        if (length) std::memcpy(pool.At(moved), pool.At(offset), length * sizeof(Entry));
        pool.Release(offset, capacity);
        offset = moved;
        capacity = entries;
    }

    // A copy of `source` (whose entries live in sourcePool) with capacity = length.
    void CopyFrom(const PooledList& source, const Pool& sourcePool, Pool& pool) {
        length = capacity = source.length;
        offset = 0;
        if (length == 0) return;
        offset = pool.Allocate(length);
        std::memcpy(pool.At(offset), sourcePool.At(source.offset), length * sizeof(Entry));
    }
};
