// Summing weights per colour and picking the most and least used colour.
#include "pixels/colour_tally.h"

#include <algorithm>

namespace {

constexpr uint32_t Saturated = 0xFFFF;

struct SpillBuffer {
    std::vector<ColourTally::Item> items;
    bool busy = false;
};
thread_local SpillBuffer tSpill;

}  // namespace

ColourTally::ColourTally() = default;

ColourTally::~ColourTally() {
    if (ownsSpill_) delete spill_;
    else if (spill_) tSpill.busy = false;
}

void ColourTally::Spill(Item item) {
    if (!spill_) {
        // Two tallies alive on one thread get their own buffers.
        if (!tSpill.busy) {
            tSpill.busy = true;
            spill_ = &tSpill.items;
            spill_->clear();
        } else {
            spill_ = new std::vector<Item>();
            ownsSpill_ = true;
        }
        spill_->assign(inline_, inline_ + count_);
    }
    spill_->push_back(item);
}

TallyPick ColourTally::Pick() {
    Item* first = spill_ ? spill_->data() : inline_;
    Item* last = first + (spill_ ? spill_->size() : count_);
    std::sort(first, last, [](const Item& a, const Item& b) { return a.colour < b.colour; });
    TallyPick pick;
    uint32_t mostTotal = 0, leastTotal = Saturated;
    for (Item* it = first; it != last;) {
        uint32_t colour = it->colour, total = 0;
        for (; it != last && it->colour == colour; ++it) total = std::min(total + it->weight, Saturated);
        if (total > mostTotal) {
            mostTotal = total;
            pick.most = colour;
        }
        if (total < leastTotal) {
            leastTotal = total;
            pick.least = colour;
        }
    }
    return pick;
}
