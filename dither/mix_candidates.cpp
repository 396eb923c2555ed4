// Enumerating mix candidates. The palette is walked in luma order, so the
// members of a mix are always the darkest-first prefix of a walk and one
// luma test against the newest colour decides for all later ones: once a
// colour is too bright for some member, every later colour is too.
#include "dither/mix_candidates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "dither/channel_color.h"
#include "dither/nearest_candidate.h"

namespace {

struct LumaStats {
    unsigned range = 0, average = 0, max = 0;
};

LumaStats StatsOf(const std::vector<ColorInfo>& palette, const std::vector<unsigned>& order) {
    LumaStats s;
    const size_t n = order.size();
    s.range = static_cast<unsigned>(palette[order[n - 1]].luma - palette[order[0]].luma);
    // With one colour there is no pair to keep apart; the threshold is moot.
    s.average = n > 1 ? s.range / static_cast<unsigned>(n - 1) : 0;
    for (size_t k = 1; k < n; ++k)
        s.max = std::max(s.max, static_cast<unsigned>(palette[order[k]].luma - palette[order[k - 1]].luma));
    return s;
}

// The contrast setting c maps onto the luma gaps: 0..1 scales the average
// gap, 1..2 goes from the average to the largest gap, 2..3 from the largest
// gap to the whole range (every combination). Outside 0..3 it is automatic.
unsigned ThresholdOf(double c, const LumaStats& s, DitherMethod method) {
    if (c < 0 || c > 3) return method == DitherMethod::Vantor1 ? s.max : s.average;
    double t;
    if (c < 1)
        t = c * s.average;
    else if (c < 2)
        t = s.average + (static_cast<double>(s.max) - s.average) * (c - 1);
    else
        t = s.max + (static_cast<double>(s.range) - s.max) * (c - 2);
    return static_cast<unsigned>(t);
}

class Enumerator {
public:
    Enumerator(DitherPalette& p, const std::vector<unsigned>& order, unsigned threshold, bool allowSame,
               int verbosity)
        : palette_(p), order_(order), threshold_(threshold), allowSame_(allowSame), verbose_(verbosity >= 3) {}

    void Run(unsigned depth, unsigned changes) { Enumerate(0, Channels{}, depth, changes); }

    // Counts the candidates instead of making them, stopping once there
    // are more than `most`.
    double Count(unsigned depth, unsigned changes, double most) {
        counting_ = true;
        most_ = most;
        Run(depth, changes);
        return counted_;
    }

private:
    bool TooFar(unsigned h, size_t count) const {
        const int luma = palette_.palette[h].luma;
        for (size_t i = 0; i < count; ++i) {
            const int d = luma - palette_.palette[combination_[i]].luma;
            if (static_cast<unsigned>(d < 0 ? -d : d) > threshold_) return true;
        }
        return false;
    }

    void Enumerate(size_t start, Channels sum, unsigned depth, unsigned changes) {
        if (depth == 0) return;
        const size_t count = combination_.size();
        const float f = 1.0f / static_cast<float>(count + 1);
        combination_.push_back(0);
        const ColorComparer& comparer = palette_.comparer;
        for (size_t k = start; k < order_.size() && !stopped_; ++k) {
            const unsigned h = order_[k];
            if (count > 0 && TooFar(h, count)) break;
            const ColorInfo& colour = palette_.palette[h];
            const Channels s{sum.r + colour.r, sum.g + colour.g, sum.b + colour.b, sum.a + colour.a};
            combination_[count] = h;
            const Channels average{s.r * f, s.g * f, s.b * f, s.a * f};
            const uint32_t word = WordFromChannels(average, comparer.gamma);
            // A mix that rounds to its newest member's own colour adds nothing
            // to search for, but its extensions may.
            if (count == 0 || word != colour.word) Add(average);
            const unsigned repeat = count > 0 && h == combination_[count - 1] ? 1 : 0;
            const size_t next = allowSame_ && changes != 0 ? k : k + 1;
            Enumerate(next, s, depth - 1, changes - repeat);  // wraps with an unlimited budget
        }
        combination_.pop_back();
    }

    void Add(const Channels& average) {
        if (counting_) {
            stopped_ = ++counted_ > most_;
            return;
        }
        MixCandidate candidate;
        candidate.members = combination_;
        candidate.colour = ColorFromChannels(average, palette_.comparer);
        if (verbose_) {
            std::printf("Candidate %u, %06X(%.4f,%.4f,%.4f): ", static_cast<unsigned>(palette_.mixCandidates.size()),
                        candidate.colour.word, average.r, average.g, average.b);
            for (unsigned m : combination_) std::printf(" %06X", palette_.palette[m].word);
            std::printf("\n");
        }
        palette_.mixCandidates.push_back(std::move(candidate));
    }

    DitherPalette& palette_;
    const std::vector<unsigned>& order_;
    const unsigned threshold_;
    const bool allowSame_;
    const bool verbose_;
    std::vector<unsigned> combination_;
    bool counting_ = false, stopped_ = false;
    double most_ = 0, counted_ = 0;
};

}  // namespace

MixLimits EffectiveMixLimits(const DitherSettings& settings) {
    const unsigned count = settings.DithCount;
    unsigned combination = settings.DitherRecursionLimit;
    unsigned changes = static_cast<unsigned>(settings.DitherMaxChanges);
    switch (settings.DitherMethod) {
    case DitherMethod::Vantor1:
        if (combination == 0) combination = count;
        if (changes == 0) changes = std::min(combination, 4u);
        break;
    case DitherMethod::Vantor3:
        if (combination == 0) combination = 2;
        if (changes == 0) changes = 2;
        break;
    default:  // Vantor1Iterative, Vantor2
        if (combination == 0) combination = count <= 2 ? count : std::min(8u, (count + 1) / 2);
        if (changes == 0) changes = std::min(combination, 3u);
        break;
    }
    return {0, combination, changes};
}

namespace {

// The palette in the walk's luma order.
std::vector<unsigned> LumaOrder(const std::vector<ColorInfo>& palette) {
    std::vector<unsigned> order(palette.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return palette[a].luma < palette[b].luma; });
    return order;
}

// C(n, k) as a double; exact for the small values that matter, and only
// ever compared with limits far below where it stops being so.
double Binomial(double n, double k) {
    if (k < 0 || k > n) return 0;
    return std::round(std::exp(std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1)));
}

// At most how many mixes the walk enumerates with a given first member,
// when `w` colours (that one included) lie within the threshold of it: the
// non-decreasing sequences of up to `longest` of them that start with it,
// C(w + m - 2, m - 1) of m members; without repeats, only the rising ones,
// C(w - 1, m - 1).
double MixesFrom(size_t w, unsigned longest, bool repeats) {
    double count = 0;
    const double top = repeats ? static_cast<double>(longest) : std::min<double>(longest, static_cast<double>(w));
    for (double m = 1; m <= top; ++m)
        count += repeats ? Binomial(static_cast<double>(w) + m - 2, m - 1) : Binomial(static_cast<double>(w) - 1, m - 1);
    return count;
}

}  // namespace

bool MixCandidatesFit(const std::vector<ColorInfo>& palette, const ColorComparer& comparer,
                      const DitherSettings& settings, double most, double& counted) {
    counted = 0;
    const size_t n = palette.size();
    if (n == 0) return true;
    const std::vector<unsigned> order = LumaOrder(palette);
    const LumaStats stats = StatsOf(palette, order);
    const MixLimits limits = EffectiveMixLimits(settings);
    const unsigned threshold = ThresholdOf(settings.DitherContrast, stats, settings.DitherMethod);
    // First a bound from the sizes alone: members lie in luma order, so a
    // colour may join a mix when it lies within the threshold of the first
    // (darkest) member. It settles the usual palette at once.
    std::map<size_t, double> byWindow;
    double bound = 0;
    size_t end = 0;
    for (size_t first = 0; first < n && bound <= most; ++first) {
        end = std::max(end, first + 1);
        while (end < n && static_cast<unsigned>(palette[order[end]].luma - palette[order[first]].luma) <= threshold)
            ++end;
        auto known = byWindow.find(end - first);
        if (known == byWindow.end())
            known = byWindow.emplace(end - first, MixesFrom(end - first, limits.combinationLimit, settings.DitherAllowSame))
                        .first;
        bound += known->second;
    }
    if (bound <= most) {
        counted = bound;
        return true;
    }
    // Then the walk itself, counting instead of making, up to `most`: a
    // palette that may not fit takes no more time to count than to make.
    DitherPalette probe;
    probe.palette = palette;
    probe.comparer = comparer;
    counted = Enumerator(probe, order, threshold, settings.DitherAllowSame, 0)
                  .Count(limits.combinationLimit, limits.changesLimit, most);
    return counted <= most;
}

void BuildMixCandidates(DitherPalette& palette, const DitherSettings& settings) {
    palette.mixCandidates.clear();
    palette.tree = {};
    palette.grid.reset();
    palette.vantor2.reset();
    const size_t n = palette.palette.size();
    if (n == 0) return;

    const std::vector<unsigned> order = LumaOrder(palette.palette);
    const LumaStats stats = StatsOf(palette.palette, order);
    MixLimits limits = EffectiveMixLimits(settings);
    limits.threshold = ThresholdOf(settings.DitherContrast, stats, settings.DitherMethod);

    const int verbosity = settings.Verbosity;
    if (verbosity >= 2) {
        for (size_t k = 0; k < n; ++k)
            std::printf("Luma[%3u]: %6d (%3u = #%06X)\n", static_cast<unsigned>(k), palette.palette[order[k]].luma,
                        order[k], palette.palette[order[k]].word);
        std::printf("Average: %d, max: %d, total: %d, threshold: %d\n", static_cast<int>(stats.average),
                    static_cast<int>(stats.max), static_cast<int>(stats.range), static_cast<int>(limits.threshold));
    }
    if (verbosity >= 1) {
        std::printf("Calculating palette-color combinations... %s", verbosity >= 3 ? "\n" : "");
        std::fflush(stdout);
    }

    Enumerator(palette, order, limits.threshold, settings.DitherAllowSame, verbosity)
        .Run(limits.combinationLimit, limits.changesLimit);
    // Members were appended in the walk's luma order, so every member list
    // is already darkest first; no sort is needed.

    if (verbosity >= 1) std::printf("Done.\n");
    if (verbosity >= 2) {
        std::map<size_t, unsigned> bySize;
        for (const MixCandidate& c : palette.mixCandidates) ++bySize[c.members.size()];
        std::printf("Palette-color combinations chosen for dithering:");
        for (const auto& [size, number] : bySize) std::printf(" %u:%u", static_cast<unsigned>(size), number);
        std::printf(" -- total: %u\n", static_cast<unsigned>(palette.mixCandidates.size()));
    }
    if (verbosity >= 1) std::fflush(stdout);

    if (settings.DitherMethod == DitherMethod::Vantor2 && palette.comparer.method == DeltaEMethod::RGB &&
        palette.comparer.gamma == 1.0 && !palette.mixCandidates.empty())
        palette.vantor2 = std::make_shared<const Vantor2Index>(palette.mixCandidates);
    if (UsesSearchTree(palette.comparer.method) && settings.DitherMethod != DitherMethod::Vantor2) {
        for (size_t i = 0; i < palette.mixCandidates.size(); ++i)
            palette.tree.Insert(TreePoint(palette.mixCandidates[i].colour, palette.comparer.method),
                                static_cast<unsigned>(i));
        if (palette.comparer.method == DeltaEMethod::RGB)
            palette.grid = std::make_shared<const CandidateGrid>(palette.mixCandidates);
        if (verbosity >= 2) {
            std::printf("Palette search trees created.\n");
            std::fflush(stdout);
        }
    }
}
