// The mixing plans the dithered writer has made, by colour word, since making
// a plan is by far the costliest step of a dithered write. One cache serves
// every image dithered with the same dither palette and every writer thread:
// the writer finds the words of an image that have no plan yet, makes each of
// them once (in parallel), stores them, and only then reads plans while
// writing pixels, so the cache is never written while threads read it. Its
// owner empties it when it installs a new palette.
//
// The entries of plans lie back to back in chunks that never move once
// filled, and an open-address table maps each word to its plan's entries, so
// that millions of plans cost neither millions of allocations nor a node
// each. Plans made in parallel stay in the chunks their threads wrote them
// into: the cache takes those chunks over instead of copying the entries,
// which would hold every entry twice at the peak of the write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dither/dither_palette.h"
#include "dither/plans.h"
#include "output/plan_chunks.h"

class PlanCache {
public:
    // A stored plan: `length` palette indices from `entries`. Valid until the
    // next Clear.
    struct Plan {
        const uint32_t* entries = nullptr;
        uint32_t length = 0;
        explicit operator bool() const { return entries != nullptr; }
    };

    // Empties the cache when its plans were made for another build of the
    // palette, so that stale plans are never served even if the owner forgot
    // to Clear.
    void Prepare(const DitherPalette& palette);

    // The plan of `word`, or an empty Plan when there is none yet. Safe to
    // call from several threads at once while nobody adds.
    Plan Find(uint32_t word) const;

    // Stores the plan of `length` (at least 1) entries under `word`, which
    // must have none yet.
    void Add(uint32_t word, const uint32_t* entries, uint32_t length);
    void Add(uint32_t word, const MixingPlan& plan) {
        Add(word, plan.data(), static_cast<uint32_t>(plan.size()));
    }

    // Stores the plans whose entries lie in `chunks` (one per thread that
    // made them), which the cache takes over and leaves empty: plan i is
    // `lengths[i]` entries from `entries[i]`, under `words[i]`, none of which
    // may have a plan yet.
    void Adopt(std::vector<PlanChunks>& chunks, const uint32_t* words, const uint32_t* const* entries,
               const uint32_t* lengths, size_t count);

    size_t size() const { return count_; }

    // Empties the cache.
    void Clear();

private:
    struct Slot {
        uint32_t word;
        uint32_t length;  // 0: the slot is free
        const uint32_t* entries;
    };

    size_t Home(uint32_t word) const {
        return static_cast<size_t>((word * 0x9E3779B1u) >> shift_) & (slots_.size() - 1);
    }
    void Grow(size_t wanted);
    void Insert(uint32_t word, const uint32_t* entries, uint32_t length);

    unsigned generation_ = 0;
    std::vector<Slot> slots_;  // a power of two in size, at most half full
    unsigned shift_ = 32;
    size_t count_ = 0;
    PlanChunks pool_;
};
