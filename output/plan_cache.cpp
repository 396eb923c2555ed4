// Linear probing from a multiplicative hash: colour words of one picture
// cluster in their low bytes, which the multiplication spreads over the top
// bits that pick the slot.
#include "output/plan_cache.h"

#include <utility>

// Call this before Find when the palette may have been rebuilt; it invalidates earlier Plan
// pointers if the generation differs.
void PlanCache::Prepare(const DitherPalette& palette) {
    if (generation_ != palette.generation) {
        Clear();
        generation_ = palette.generation;
    }
}

PlanCache::Plan PlanCache::Find(uint32_t word) const {
    // Also keeps Home from running on an empty table, where shift_ is 32, no valid shift for a
    // 32-bit word.
    if (count_ == 0) return {};
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(word);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        // Slots are never freed singly, so a free one proves the word absent. Half the table being
        // free makes the loop end.
        if (s.length == 0) return {};
        if (s.word == word) return {s.entries, s.length};
    }
}

// Stores the pointer, not the entries, which must already lie in pool_.
void PlanCache::Insert(uint32_t word, const uint32_t* entries, uint32_t length) {
    Grow(count_ + 1);
    const size_t mask = slots_.size() - 1;
    size_t i = Home(word);
    while (slots_[i].length != 0) i = (i + 1) & mask;
    slots_[i] = {word, length, entries};
    ++count_;
}

void PlanCache::Add(uint32_t word, const uint32_t* entries, uint32_t length) {
    Insert(word, pool_.Append(entries, length), length);
}

void PlanCache::Adopt(std::vector<PlanChunks>& chunks, const uint32_t* words, const uint32_t* const* entries,
                      const uint32_t* lengths, size_t count) {
    for (PlanChunks& c : chunks) pool_.Take(std::move(c));
    // Sized once here, so the inserts below do not rehash.
    Grow(count_ + count);
    for (size_t i = 0; i < count; ++i) Insert(words[i], entries[i], lengths[i]);
}

void PlanCache::Grow(size_t wanted) {
    // 512 plans fit 1024 slots; the 513th wants 1026, giving 2048 slots and a shift of 21.
    if (wanted * 2 <= slots_.size()) return;
    size_t size = 1024;
    unsigned shift = 32 - 10;  // the slot is the top log2(size) bits of the hash
    while (size < wanted * 2) {
        size *= 2;
        --shift;
    }
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(size, Slot{0, 0, nullptr});
    shift_ = shift;
    const size_t mask = size - 1;
    // The new shift changes home slots, so words are placed afresh.
    for (const Slot& s : old) {
        if (s.length == 0) continue;
        size_t i = Home(s.word);
        while (slots_[i].length != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void PlanCache::Clear() {
    slots_.clear();
    shift_ = 32;
    count_ = 0;
    pool_.Clear();
}
