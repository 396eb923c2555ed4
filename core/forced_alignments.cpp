#include "core/forced_alignments.h"

#include <algorithm>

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

CanvasExtent LeastCanvasExtent(const ForcedAlignments& forced, unsigned frames, bool aligned) {
    CanvasExtent least;
    long long x = 0, y = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (unsigned n = 0; n < frames; ++n) {
        const std::optional<ForcedAlignment> entry = forced.lookup(n);
        const bool known = (entry && !entry->automatic) || !aligned;
        if (n == 0 || !known) {
            // The first frame's own motion moves every frame alike.
            x = y = xmin = xmax = ymin = ymax = 0;
        } else if (entry && !entry->automatic) {
            x += entry->dx;
            y += entry->dy;
        }
        xmin = std::min(xmin, x), xmax = std::max(xmax, x);
        ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        least.width = std::max(least.width, static_cast<unsigned long long>(xmax - xmin) + 1);
        least.height = std::max(least.height, static_cast<unsigned long long>(ymax - ymin) + 1);
    }
    return least;
}
