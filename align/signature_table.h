// A hash table from window signatures to a small record, for counting how
// often signatures occur without sorting them. Keys are kept in insertion
// order; emptying the table keeps its memory for the next use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "align/signature.h"

template <typename Value>
class SignatureTable {
public:
    struct Entry {
        Signature key;
        Value value;
    };

    // Empties the table and makes room for `keys` keys without rehashing.
    void Reset(size_t keys) {
        size_t size = 16;
        while (size < 2 * keys) size *= 2;
        if (slots_.size() != size) slots_.assign(size, 0);
        else if (!entries_.empty()) std::fill(slots_.begin(), slots_.end(), 0u);
        mask_ = size - 1;
        entries_.clear();
        entries_.reserve(keys);
    }

    Value* Find(const Signature& key) {
        const long long i = IndexOf(key);
        return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].value;
    }

    // Where `key`'s record is in entries(), or -1 without one. Reads only,
    // so threads may look up keys side by side while nothing is inserted.
    long long IndexOf(const Signature& key) const {
        for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
            const uint32_t slot = slots_[i];
            if (slot == 0) return -1;
            if (entries_[slot - 1].key == key) return static_cast<long long>(slot) - 1;
        }
    }

    // The record of `key`, made with `fresh` when the key is new. At most
    // the `keys` given to Reset may be inserted.
    Value& Insert(const Signature& key, const Value& fresh) {
        for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
            const uint32_t slot = slots_[i];
            if (slot == 0) {
                entries_.push_back({key, fresh});
                slots_[i] = static_cast<uint32_t>(entries_.size());
                return entries_.back().value;
            }
            if (entries_[slot - 1].key == key) return entries_[slot - 1].value;
        }
    }

    std::vector<Entry>& entries() { return entries_; }

private:
    static size_t Hash(const Signature& s) {
        uint64_t h = s.lo * 0x9E3779B97F4A7C15ull ^ (s.hi + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 31;
        h *= 0xD6E8FEB86659FD93ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }

    std::vector<uint32_t> slots_;  // 0 empty, else entry index + 1
    std::vector<Entry> entries_;
    size_t mask_ = 0;
};
