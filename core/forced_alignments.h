// --forcealign as a run-length map: the entry with the greatest key <= n is in
// force for frame n; none, or an automatic entry, means "align normally".
#pragma once

#include <map>
#include <optional>

struct ForcedAlignment {
    int dx = 0, dy = 0;
    bool automatic = false;
};

class ForcedAlignments {
public:
    // Gives frames first..end-1 the forced motion (dx, dy), keeping the map
    // minimal: no entry repeats the non-automatic value in force before it.
    void assign(unsigned first, unsigned end, int dx, int dy);
    // The entry in force for frame n, if any (automatic entries included).
    std::optional<ForcedAlignment> lookup(unsigned n) const;

    const std::map<unsigned, ForcedAlignment>& entries() const { return map_; }
    bool empty() const { return map_.empty(); }

private:
    std::map<unsigned, ForcedAlignment> map_;
};

// The least size of the canvas that `frames` frames cover, as far as their
// motions are known before they are read: forced ones, and no motion at all
// without alignment (`aligned` false). Frames are at least one pixel; an
// aligned frame starts a new stretch, as its motion is unknown.
struct CanvasExtent {
    unsigned long long width = 0, height = 0;
};
CanvasExtent LeastCanvasExtent(const ForcedAlignments& forced, unsigned frames, bool aligned);
