// The bound behind the index: for m members and multiplier k the average's
// channel is (S + c W) / T with W = m k and T = n + W, and its byte differs
// from s (S + c W) / T (s = 255, or 127 for alpha) by at most one half.
// With Q = (t T - s S) / W for the target byte t and P = s c, the exact
// vector of byte differences lies within 1 (four halves) of (W / T)(Q - P),
// so a step at distance d needs |Q - P| <= (sqrt(d) + 1) T / W. The search
// keeps the best distance found and visits only points within that radius
// of Q, with a margin for the float arithmetic of the exact measurement.
#include "dither/vantor2_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "color/delta_e.h"
#include "dither/dither_palette.h"

unsigned Vantor2MaxMultiplier(unsigned m, unsigned n, unsigned limit) {
    const unsigned r = limit - n;
    unsigned q = m == 1 ? (n == 0 ? 1 : n) : std::min(r - m, n);  // r - m may wrap: then n
    if (static_cast<uint64_t>(q) * m + n > limit) q = r / m;
    return q;
}

double Vantor2StepDistance(const ColorInfo& target, const ColorComparer& comparer, const Channels& sum, unsigned n,
                           const Channels& channels, unsigned m, unsigned k) {
    const float total = static_cast<float>(n + m * k);
    const float weight = static_cast<float>(m * k);
    const Channels trial{(sum.r + channels.r * weight) / total, (sum.g + channels.g * weight) / total,
                         (sum.b + channels.b * weight) / total, (sum.a + channels.a * weight) / total};
    if (comparer.method == DeltaEMethod::RGB) {
        // RGB reads nothing but the word: skip describing the rest.
        ColorInfo word;
        word.word = WordFromChannels(trial, comparer.gamma);
        return DeltaERGB(target, word);
    }
    return ColorCompare(target, ColorFromChannels(trial, comparer), comparer);
}

Vantor2Index::Vantor2Index(const std::vector<MixCandidate>& candidates) {
    for (size_t i = 0; i < candidates.size(); ++i) {
        const unsigned m = static_cast<unsigned>(candidates[i].members.size());
        auto group = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.members == m; });
        if (group == groups_.end()) {
            groups_.push_back(Group{m, {}, {}});
            group = groups_.end() - 1;
        }
        const ColorInfo& c = candidates[i].colour;
        group->points.push_back(
            Point{{255.0 * c.r, 255.0 * c.g, 255.0 * c.b, 127.0 * c.a}, ChannelsOf(c), static_cast<uint32_t>(i)});
    }
    std::sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) { return a.members < b.members; });
    for (Group& g : groups_) Build(g, 0, static_cast<uint32_t>(g.points.size()));
}

// Splits at the median of the widest axis; leaves hold a few points.
int32_t Vantor2Index::Build(Group& group, uint32_t begin, uint32_t end) {
    const int32_t index = static_cast<int32_t>(group.nodes.size());
    group.nodes.push_back(Node{-1, 0, begin, end, -1, -1});
    if (end - begin <= 8) return index;
    int axis = 0;
    double widest = -1;
    for (int a = 0; a < 4; ++a) {
        double lo = group.points[begin].p[a], hi = lo;
        for (uint32_t i = begin; i < end; ++i) {
            lo = std::min(lo, group.points[i].p[a]);
            hi = std::max(hi, group.points[i].p[a]);
        }
        if (hi - lo > widest) {
            widest = hi - lo;
            axis = a;
        }
    }
    const uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(group.points.begin() + begin, group.points.begin() + mid, group.points.begin() + end,
                     [axis](const Point& a, const Point& b) { return a.p[axis] < b.p[axis]; });
    const double split = group.points[mid].p[axis];
    const int32_t left = Build(group, begin, mid);
    const int32_t right = Build(group, mid, end);
    Node& node = group.nodes[static_cast<size_t>(index)];
    node.axis = axis;
    node.split = split;
    node.left = left;
    node.right = right;
    return index;
}

struct Vantor2Index::Search {
    const ColorInfo& target;
    const Channels& sum;
    unsigned n, m, k;
    double q[4];       // the point in scaled channel space nearest the target
    double scale;      // T / W: from byte distance to channel-space distance
    double radius2;    // squared search radius in channel space
    double best = std::numeric_limits<double>::infinity();
    unsigned bestCandidate = 0, bestMultiplier = 1;
    bool found = false;

    void Narrow() {
        const double r = (std::sqrt(best) + 1.01) * scale;
        radius2 = r * r;
    }
};

void Vantor2Index::Visit(const Group& group, int32_t index, Search& s) const {
    const Node& node = group.nodes[static_cast<size_t>(index)];
    if (node.axis < 0) {
        const ColorComparer rgb{DeltaEMethod::RGB, 1.0};
        for (uint32_t i = node.begin; i < node.end; ++i) {
            const Point& p = group.points[i];
            double e = 0;
            for (int a = 0; a < 4; ++a) e += (s.q[a] - p.p[a]) * (s.q[a] - p.p[a]);
            if (e > s.radius2) continue;
            const double d = Vantor2StepDistance(s.target, rgb, s.sum, s.n, p.channels, s.m, s.k);
            // The first of equal distances in candidate, then multiplier, order.
            if (!s.found || d < s.best ||
                (d == s.best && (p.candidate < s.bestCandidate ||
                                 (p.candidate == s.bestCandidate && s.k < s.bestMultiplier)))) {
                const bool closer = !s.found || d < s.best;
                s.found = true;
                s.best = d;
                s.bestCandidate = p.candidate;
                s.bestMultiplier = s.k;
                if (closer) s.Narrow();
            }
        }
        return;
    }
    const double gap = s.q[node.axis] - node.split;
    const int32_t nearChild = gap < 0 ? node.left : node.right;
    const int32_t farChild = gap < 0 ? node.right : node.left;
    Visit(group, nearChild, s);
    if (gap * gap <= s.radius2) Visit(group, farChild, s);
}

Vantor2Step Vantor2Index::Best(const ColorInfo& target, const Channels& sum, unsigned n, unsigned limit) const {
    const double t[4] = {static_cast<double>((target.word >> 16) & 0xFF), static_cast<double>((target.word >> 8) & 0xFF),
                         static_cast<double>(target.word & 0xFF), static_cast<double>(target.word >> 24)};
    const double S[4] = {sum.r, sum.g, sum.b, sum.a};
    const double scaleOf[4] = {255.0, 255.0, 255.0, 127.0};
    Search s{target, sum, n, 0, 0, {}, 0, std::numeric_limits<double>::infinity()};
    for (const Group& group : groups_) {
        const unsigned m = group.members;
        const unsigned q = Vantor2MaxMultiplier(m, n, limit);
        for (unsigned k = 1; k <= q && k != 0; k *= 2) {
            const double W = static_cast<double>(m) * k, T = static_cast<double>(n) + W;
            s.m = m;
            s.k = k;
            for (int a = 0; a < 4; ++a) s.q[a] = (t[a] * T - scaleOf[a] * S[a]) / W;
            s.scale = T / W;
            if (s.found) s.Narrow();
            Visit(group, 0, s);
        }
    }
    return {s.bestCandidate, s.bestMultiplier};
}
