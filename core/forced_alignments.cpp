#include "core/forced_alignments.h"

namespace {
bool SameValue(const ForcedAlignment& e, int dx, int dy) {
    return !e.automatic && e.dx == dx && e.dy == dy;
}
}  // namespace

void ForcedAlignments::assign(unsigned first, unsigned end, int dx, int dy) {
    // An empty range forces nothing; going through the steps below would only
    // add entries that repeat what is already in force.
    if (first >= end) return;

    // 1. Protect what follows the range, so frames from `end` on keep the
    //    value they had.
    auto atEnd = map_.find(end);
    if (atEnd != map_.end()) {
        if (SameValue(atEnd->second, dx, dy)) map_.erase(atEnd);  // the new run continues through it
    } else {
        auto after = map_.lower_bound(end);
        if (after == map_.begin()) {
            map_.emplace(end, ForcedAlignment{0, 0, true});
        } else {
            const ForcedAlignment inForce = std::prev(after)->second;
            if (!SameValue(inForce, dx, dy)) map_.emplace(end, inForce);
        }
    }
    // 2. Drop everything inside the range.
    map_.erase(map_.lower_bound(first), map_.lower_bound(end));
    // 3. Start the run unless the entry before already holds the same value.
    auto pos = map_.lower_bound(first);
    if (pos != map_.begin() && SameValue(std::prev(pos)->second, dx, dy)) return;
    map_.emplace(first, ForcedAlignment{dx, dy, false});
}

std::optional<ForcedAlignment> ForcedAlignments::lookup(unsigned n) const {
    auto it = map_.upper_bound(n);
    if (it == map_.begin()) return std::nullopt;
    return std::prev(it)->second;
}
