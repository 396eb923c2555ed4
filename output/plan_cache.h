// The mixing plans the dithered writer has made, kept per worker thread and
// by colour word, since making a plan is by far the costliest step of a
// dithered write. One cache serves every image dithered with the same
// dither palette; its owner empties it when it installs a new palette.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dither/dither_palette.h"
#include "dither/plans.h"

class PlanCache {
public:
    // One thread's plans. Aligned so that two threads never share a line.
    struct alignas(64) Thread {
        unsigned generation = 0;  // the palette build the plans were made for
        std::unordered_map<uint32_t, MixingPlan> plans;
        const MixingPlan* last = nullptr;  // the plan of lastWord: runs of one colour skip the lookup
        uint32_t lastWord = 0;

        void Clear() {
            plans.clear();
            last = nullptr;
        }
    };

    // Call outside any parallel region, before ForThisThread: makes sure
    // there is one table per worker thread.
    void Prepare();

    // The calling thread's table, emptied first when its plans were made for
    // another build of the palette, so stale plans are never served even if
    // the owner forgot to Clear.
    Thread& ForThisThread(const DitherPalette& palette);

    // Empties every thread's table.
    void Clear();

private:
    std::vector<Thread> threads_;
};
