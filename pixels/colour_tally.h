// ColourTally: the weighted histogram behind the MostUsed and LeastUsed
// readings of a change log (whole log or a window of it).
//
// Weights are added per colour word and the totals are 16-bit, saturating
// at 65535. Works without allocating in the common case: a small fixed
// buffer, then a per-thread buffer that is kept for reuse.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pixel_word.h"

struct TallyPick {
    uint32_t most = NoPixel;   // greatest total; ties go to the lowest colour word
    uint32_t least = NoPixel;  // smallest total below 65535; ties likewise
};

// The rule by which a running tally keeps its leader, the colour that Pick
// would call the most used: while totals only grow, one colour at a time,
// the leader can only be overtaken by the colour just added to, which takes
// the lead with a greater total or, of equal totals, a lower word.
inline bool TakesTheLead(uint32_t total, uint32_t colour, uint32_t leaderTotal, uint32_t leader) {
    return total > leaderTotal || (total == leaderTotal && colour < leader);
}

class ColourTally {
public:
    struct Item {  // no initialisers: the inline buffer is filled before it is read
        uint32_t colour, weight;  // weight saturated to 16 bits
    };
    ColourTally();
    ~ColourTally();
    ColourTally(const ColourTally&) = delete;
    ColourTally& operator=(const ColourTally&) = delete;

    void Add(uint32_t colour, uint64_t weight) {
        Item item{colour, uint32_t(weight < 0xFFFF ? weight : 0xFFFF)};
        if (!spill_ && count_ < Inline) inline_[count_++] = item;
        else Spill(item);
    }
    // Sorts the buffer; call once, after the last Add.
    TallyPick Pick();

private:
    void Spill(Item item);

    static constexpr unsigned Inline = 64;
    Item inline_[Inline];
    unsigned count_ = 0;
    std::vector<Item>* spill_ = nullptr;  // used once inline_ is full
    bool ownsSpill_ = false;
};
