// The Vantor plan methods. All but Vantor1 return their plan brightest
// first; the threshold matrix then hands the brightest colour of a mix to
// the lowest threshold values, consistently for every colour, which keeps
// the pattern of neighbouring areas of similar colour aligned.
#include "dither/plans.h"

#include <algorithm>
#include <cstdint>

#include "color/delta_e.h"
#include "dither/channel_color.h"
#include "dither/nearest_candidate.h"
#include "dither/vantor2_search.h"

namespace {

// The index decides between equal lumas, so only identical entries compare as equal and the result
// depends on what the plan holds, not on the order it was filled in.
void SortBrightestFirst(MixingPlan& plan, const DitherPalette& palette) {
    const std::vector<ColorInfo>& colours = palette.palette;
    std::sort(plan.begin(), plan.end(), [&](uint32_t a, uint32_t b) {
        const int la = colours[a].luma, lb = colours[b].luma;
        return la != lb ? la > lb : a > b;
    });
}

void Append(MixingPlan& plan, const MixCandidate& c, unsigned copies = 1) {
    for (unsigned m : c.members) plan.insert(plan.end(), copies, static_cast<uint32_t>(m));
}

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

MixingPlan Vantor1(const ColorInfo& target, const DitherPalette& palette) {
    const MixCandidate& c = palette.mixCandidates[FindNearestCandidate(target, palette).index];
    return MixingPlan(c.members.begin(), c.members.end());
}

// The limit is tested only between whole candidates, so the plan can run past it: with a limit of
// 4 and candidates of 3 members it ends with 6 entries.
MixingPlan Vantor1Iterative(const ColorInfo& target, const DitherPalette& palette, unsigned limit, float errorFactor) {
    const MixCandidate* c = &palette.mixCandidates[FindNearestCandidate(target, palette).index];
    MixingPlan plan;
    plan.reserve(limit + c->members.size());
    Append(plan, *c);
    // The working colour carries the error of every candidate chosen so far,
    // so each next choice leans the other way.
    ColorInfo work = target;
    while (plan.size() < limit) {
        Channels w = ChannelsOf(work);
        // The error is taken from the original target, not from the working colour, and adds up
        // over the rounds. With target 0.5, chosen 0.6 and factor 0.5, a working 0.5 becomes 0.45,
        // then 0.40 if the same candidate wins again.
        w.r = Clamp01(w.r + (target.r - c->colour.r) * errorFactor);
        w.g = Clamp01(w.g + (target.g - c->colour.g) * errorFactor);
        w.b = Clamp01(w.b + (target.b - c->colour.b) * errorFactor);
        w.a = Clamp01(w.a + (target.a - c->colour.a) * errorFactor);
        work = ColorFromChannels(w, palette.comparer);
        c = &palette.mixCandidates[FindNearestCandidate(work, palette).index];
        Append(plan, *c);
    }
    SortBrightestFirst(plan, palette);
    return plan;
}

MixingPlan Vantor2(const ColorInfo& target, const DitherPalette& palette, unsigned limit) {
    const ColorComparer comparer = palette.comparer;
    Channels sum;
    MixingPlan plan;
    plan.reserve(limit);
    unsigned n = 0;
    while (n < limit) {
        // The default step, candidate 0 once, stands when no candidate is allowed a multiplier.
        Vantor2Step step;
        if (palette.vantor2) {
            step = palette.vantor2->Best(target, sum, n, limit);
        } else {
            double best = -1;
            bool haveBest = false;
            for (size_t i = 0; i < palette.mixCandidates.size(); ++i) {
                const MixCandidate& c = palette.mixCandidates[i];
                const unsigned m = static_cast<unsigned>(c.members.size());
                const unsigned q = Vantor2MaxMultiplier(m, n, limit);
                // Doubling 2^31 wraps to 0, which would pass k <= q for ever without the second
                // test.
                for (unsigned k = 1; k <= q && k != 0; k *= 2) {
                    const double d = Vantor2StepDistance(target, comparer, sum, n, ChannelsOf(c.colour), m, k);
                    // Strictly less, so equal distances keep the lower candidate and then the
                    // smaller multiplier, the same choice the index makes.
                    if (!haveBest || d < best) {
                        haveBest = true;
                        best = d;
                        step = {static_cast<unsigned>(i), k};
                    }
                }
            }
        }
        const MixCandidate& chosen = palette.mixCandidates[step.candidate];
        Append(plan, chosen, step.multiplier);
        // The candidate's colour is an average over its members, so it counts once for each entry
        // appended: 3 members with multiplier 2 weigh 6. The sums and n have to cover the same
        // entries, as the next step divides one by the other.
        const float weight = static_cast<float>(chosen.members.size() * step.multiplier);
        sum.r += chosen.colour.r * weight;
        sum.g += chosen.colour.g * weight;
        sum.b += chosen.colour.b * weight;
        sum.a += chosen.colour.a * weight;
        n = static_cast<unsigned>(plan.size());
    }
    SortBrightestFirst(plan, palette);
    return plan;
}

// Shares the limit among the members, carrying the remainder along: 4 over 3 members gives 1, 1
// and 2. With 2 over 3 members the shares are 0, 1 and 1, and the first member is left out.
MixingPlan Vantor3(const ColorInfo& target, const DitherPalette& palette, unsigned limit) {
    const MixCandidate& c = palette.mixCandidates[FindNearestCandidate(target, palette).index];
    const unsigned m = static_cast<unsigned>(c.members.size());
    std::map<unsigned, unsigned> counts;
    unsigned acc = 0;
    for (unsigned member : c.members) {
        acc += limit;
        if (acc / m != 0) counts[member] = acc / m;  // set, not added
        acc %= m;
    }
    return PlanFromCounts(counts, palette);
}

}  // namespace

MixingPlan PlanFromCounts(const std::map<unsigned, unsigned>& counts, const DitherPalette& palette) {
    MixingPlan plan;
    for (const auto& [index, count] : counts) plan.insert(plan.end(), count, static_cast<uint32_t>(index));
    SortBrightestFirst(plan, palette);
    return plan;
}

MixingPlan MakeMixingPlan(const ColorInfo& target, const DitherPalette& palette, const DitherSettings& settings) {
    // The methods below index mixCandidates without a check, so an empty list is answered here,
    // still with one entry.
    if (palette.mixCandidates.empty()) return MixingPlan{0};
    // A DithCount of 0, which a refused --dithcount leaves behind, acts as 1.
    const unsigned limit = std::max(settings.DithCount, 1u);
    switch (settings.DitherMethod) {
    case DitherMethod::Vantor1: return Vantor1(target, palette);
    case DitherMethod::Vantor2: return Vantor2(target, palette, limit);
    case DitherMethod::Vantor3: return Vantor3(target, palette, limit);
    default: return Vantor1Iterative(target, palette, limit, static_cast<float>(settings.DitherErrorFactor));
    }
}

bool PlansAreNearestColours(const DitherPalette& palette, const DitherSettings& settings) {
    if (palette.mixCandidates.empty() || palette.tree.empty() || palette.comparer.method != DeltaEMethod::RGB)
        return false;
    const bool oneEntry = std::max(settings.DithCount, 1u) == 1;
    switch (settings.DitherMethod) {
    case DitherMethod::Vantor1: break;
    case DitherMethod::Vantor1Iterative:
    case DitherMethod::Vantor3:
        // With a limit of 1 and single-colour candidates, Vantor1Iterative is full after its first
        // choice and skips its loop, and Vantor3 gives the only member 1 / 1 = 1 copy. A larger
        // limit gives either of them more entries.
        if (!oneEntry) return false;
        break;
    default: return false;
    }
    for (const MixCandidate& c : palette.mixCandidates)
        if (c.members.size() != 1) return false;
    return true;
}
