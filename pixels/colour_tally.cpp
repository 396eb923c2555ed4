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

// A pixel's log mostly alternates between a few colours (a background and
// what passed over it): those are summed in a small table on the stack,
// without sorting. Totals saturate, so the order of the additions does not
// matter, and picking the lowest word among equal totals gives what walking
// the sorted items gives.
TallyPick ColourTally::Pick() {
    Item* first = spill_ ? spill_->data() : inline_;
    Item* last = first + (spill_ ? spill_->size() : count_);
    constexpr unsigned Few = 8;
    Item few[Few];
    unsigned distinct = 0;
    bool fits = true;
    for (Item* it = first; it != last; ++it) {
        unsigned k = 0;
        while (k < distinct && few[k].colour != it->colour) ++k;
        if (k == distinct) {
            if (distinct == Few) {
                fits = false;
                break;
            }
            few[distinct++] = {it->colour, 0};
        }
        few[k].weight = std::min(few[k].weight + it->weight, Saturated);
    }
    TallyPick pick;
    uint32_t mostTotal = 0, leastTotal = Saturated;
    if (fits) {
        for (unsigned k = 0; k < distinct; ++k) {
            const uint32_t colour = few[k].colour, total = few[k].weight;
            if (total > mostTotal || (total == mostTotal && total > 0 && colour < pick.most)) {
                mostTotal = total;
                pick.most = colour;
            }
            if (total < leastTotal || (total == leastTotal && total < Saturated && colour < pick.least)) {
                leastTotal = total;
                pick.least = colour;
            }
        }
        return pick;
    }
    std::sort(first, last, [](const Item& a, const Item& b) { return a.colour < b.colour; });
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
