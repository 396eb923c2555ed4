// EntryPool: the per-block store from which the per-pixel lists of a block
// (MostUsed histograms, change logs) are carved.
//
// A pixel record names its list by a 32-bit offset into its block's pool
// instead of a pointer, which keeps list records at 12 bytes, and a list
// costs no heap allocation of its own: the pool hands out ranges of fixed
// chunks by bumping a cursor, and a released range goes to a free list kept
// per capacity, from which the next request of that capacity is served.
// Growing lists double their capacity, so in practice only a few capacities
// occur. Everything is released at once when the pool (its block) dies.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

// The entry type of records that keep no list.
struct NoEntry {
    uint32_t unused;
};

template <class E>
class EntryPool {
    static_assert(sizeof(E) >= sizeof(uint32_t), "a free range stores its successor in its first entry");

public:
    // 8192 entries of 8 bytes: 64 KiB per chunk, small against a block's
    // 65536 records, so the last, partly used chunk wastes little.
    static constexpr unsigned ChunkShift = 13;
    static constexpr uint32_t ChunkEntries = 1u << ChunkShift;

    EntryPool() { ResetFreeLists(); }
    EntryPool(const EntryPool&) = delete;
    EntryPool& operator=(const EntryPool&) = delete;

    E* At(uint32_t offset) { return chunks_[offset >> ChunkShift] + (offset & (ChunkEntries - 1)); }
    const E* At(uint32_t offset) const {
        return chunks_[offset >> ChunkShift] + (offset & (ChunkEntries - 1));
    }

    // Room for `capacity` (> 0) consecutive entries; their content is undefined.
    uint32_t Allocate(uint32_t capacity) {
        uint32_t* head = FreeHead(capacity, false);
        if (head && *head != None) {
            uint32_t offset = *head;
            std::memcpy(head, At(offset), sizeof(uint32_t));
            return offset;
        }
        if (capacity > ChunkEntries) return AllocateLarge(capacity);
        if (capacity > bumpEnd_ - bumpNext_) {
            if (bumpEnd_ > bumpNext_) Release(bumpNext_, bumpEnd_ - bumpNext_);
            bumpNext_ = AddChunks(1);
            bumpEnd_ = bumpNext_ + ChunkEntries;
        }
        uint32_t offset = bumpNext_;
        bumpNext_ += capacity;
        return offset;
    }

    // Gives back a range obtained from Allocate with the same capacity.
    void Release(uint32_t offset, uint32_t capacity) {
        if (capacity == 0) return;
        uint32_t* head = FreeHead(capacity, true);
        std::memcpy(At(offset), head, sizeof(uint32_t));
        *head = offset;
    }

    // Drops every list at once; the chunks are freed.
    void Clear() {
        chunks_.clear();
        storage_.clear();
        bumpNext_ = bumpEnd_ = 0;
        ResetFreeLists();
    }

    // Bytes of chunk storage held (for diagnostics and tests).
    size_t ReservedBytes() const { return chunks_.size() * size_t(ChunkEntries) * sizeof(E); }

private:
    static constexpr uint32_t None = 0xFFFFFFFFu;
    static constexpr uint32_t SmallCapacities = 64;
    static constexpr size_t MaxChunks = size_t(1) << (32 - ChunkShift);

    void ResetFreeLists() {
        for (uint32_t& head : smallFree_) head = None;
        largeFree_.clear();
    }

    uint32_t* FreeHead(uint32_t capacity, bool create) {
        if (capacity < SmallCapacities) return &smallFree_[capacity];
        auto it = largeFree_.find(capacity);
        if (it != largeFree_.end()) return &it->second;
        if (!create) return nullptr;
        return &largeFree_.emplace(capacity, None).first->second;
    }

    // Appends `count` chunks backed by one allocation, so a range that spans
    // them stays contiguous; returns the offset of the first.
    uint32_t AddChunks(size_t count) {
        if (chunks_.size() + count > MaxChunks) throw std::bad_alloc();
        std::unique_ptr<E[]> memory(new E[count * ChunkEntries]);
        uint32_t first = uint32_t(chunks_.size()) << ChunkShift;
        for (size_t i = 0; i < count; ++i) chunks_.push_back(memory.get() + i * ChunkEntries);
        storage_.push_back(std::move(memory));
        return first;
    }

    uint32_t AllocateLarge(uint32_t capacity) {
        size_t count = (size_t(capacity) + ChunkEntries - 1) >> ChunkShift;
        uint32_t offset = AddChunks(count);
        uint32_t tail = uint32_t(count * ChunkEntries - capacity);
        if (tail) Release(offset + capacity, tail);
        return offset;
    }

    std::vector<E*> chunks_;                   // chunk number -> its first entry
    std::vector<std::unique_ptr<E[]>> storage_;
    uint32_t bumpNext_ = 0, bumpEnd_ = 0;       // unused tail of the newest chunk
    uint32_t smallFree_[SmallCapacities];       // free-list heads by capacity
    std::unordered_map<uint32_t, uint32_t> largeFree_;
};
