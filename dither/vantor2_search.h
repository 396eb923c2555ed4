// One step of a Vantor2 plan: of every candidate and power-of-two multiplier
// allowed, the one whose addition brings the plan's average nearest the
// target, the first in candidate and multiplier order among equally near
// ones. StepDistance is the distance itself; Vantor2Index finds the best
// step under RGB with gamma 1 without measuring every candidate: candidates
// are grouped by member count, and for one count and multiplier the plan's
// average is an affine image of the candidate's channels, so the rounded
// average can only come near the target from candidates near one point in
// channel space, found in a k-d tree over the group.
#pragma once

#include <cstdint>
#include <vector>

#include "color/color_info.h"
#include "dither/channel_color.h"

struct MixCandidate;

// The largest multiplier worth trying for a candidate of m members when the
// plan has n of `limit` entries: single colours may double the plan, mixes
// may not outgrow what is left; the first step (n = 0) tries single colours
// only. Multipliers are 1, 2, 4, ... up to it.
unsigned Vantor2MaxMultiplier(unsigned m, unsigned n, unsigned limit);

// The distance from the target to the plan's average after adding k copies
// of the m members of a candidate whose average has `channels` to the n
// entries whose channel sums are `sum`.
double Vantor2StepDistance(const ColorInfo& target, const ColorComparer& comparer, const Channels& sum, unsigned n,
                           const Channels& channels, unsigned m, unsigned k);

struct Vantor2Step {
    unsigned candidate = 0;
    unsigned multiplier = 1;
};

class Vantor2Index {
public:
    // For palettes compared under RGB with gamma 1 only.
    explicit Vantor2Index(const std::vector<MixCandidate>& candidates);

    // The step that measuring every candidate and multiplier would choose
    // (candidate 0 once when no candidate may be added).
    Vantor2Step Best(const ColorInfo& target, const Channels& sum, unsigned n, unsigned limit) const;

private:
    struct Point {
        double p[4];         // the candidate's channels scaled to bytes: 255 r, 255 g, 255 b, 127 a
        Channels channels;   // as they are, for measuring the step exactly
        uint32_t candidate;
    };
    struct Node {
        int axis;       // -1: a leaf
        double split;   // left holds coordinates <= split, right >= split
        uint32_t begin, end;  // the node's points
        int32_t left, right;
    };
    struct Group {
        unsigned members;
        std::vector<Point> points;
        std::vector<Node> nodes;  // nodes[0] is the root
    };
    struct Search;

    int32_t Build(Group& group, uint32_t begin, uint32_t end);
    void Visit(const Group& group, int32_t node, Search& search) const;

    std::vector<Group> groups_;  // by ascending member count
};
