#include "palette/kmeans.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "color/oklab.h"
#include "palette/median_cut.h"

namespace {

// Rounds stop once no centre moves further than this (in OkLab units, where
// white is L 1): about a tenth of one 8-bit step, below what the final
// rounding to 8-bit channels can show.
constexpr double kSettled = 1.0 / 4096;
// Photographs of 10^5 colours seldom settle to that step: some centre keeps
// trading colours with a neighbour. Their dithered pictures still improve up
// to about 40 rounds at 16 colours and stop improving after about 20 at 256;
// the bound keeps the time in hand.
constexpr unsigned kMaxRounds = 40;

// What the rounds lower. Plain squared error keeps paying for finer steps
// wherever colours are dense, so with many centres it crowds them into the
// commonest colours and leaves rarer ones (an eye, a highlight, a saturated
// edge) to coarse mixes or beyond the reach of any mix. But error diffusion
// draws a colour from the centres around it, and where those lie within
// about one just-noticeable difference of each other (0.02 in OkLab, where
// white is L 1) a finer step no longer shows in the mix. So a colour whose
// median-cut centre has another one within kDense of it has a slack of
// kUnnoticed, or of the distance to that other centre when it is nearer: it
// costs nothing within the slack of its centre and the square of the
// distance beyond it. (Median cut splits by pixels, so it puts its centres
// that close together where a great many pixels share nearly one colour, a
// large smooth area, and there even a mix of so near colours shows as
// texture: the slack stays within the steps the seed already has.) Every
// other colour costs its squared distance, as in plain k-means: where the
// palette is sparse (all of it at a few colours) a mix of distant centres
// shows, and a colour that alone covers a flat area (at least kFlatShare of
// the pixels one centre stands for on average) shows every mixed-in pixel,
// so it pulls a centre right onto itself. Which colours have slack is
// settled from the seed, before the rounds, so every round lowers one and
// the same total.
constexpr float kUnnoticed = 0.02f;
constexpr float kDense = 1.5f * kUnnoticed;
constexpr double kFlatShare = 1.0 / 32;
// A centre's new place is the weighted mean that minimises its colours' cost
// when their slack is 0, and a step in the downhill direction otherwise; a
// step that would raise the cost is halved up to this many times, then not
// taken.
constexpr int kHalvings = 8;

struct Point {
    float L, a, b;
};

float Distance2(const Point& x, const Point& y) {
    const float dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
    return dL * dL + da * da + db * db;
}

float Distance(const Point& x, const Point& y) { return std::sqrt(Distance2(x, y)); }

// The cost of a colour at distance d from its centre, given its slack (0 up
// to kUnnoticed), per unit of weight.
double Cost(float d, float slack) {
    const double beyond = static_cast<double>(d) - slack;
    return beyond > 0 ? beyond * beyond : 0;
}

// The weight of a colour in the next centre's mean: the cost's slope over
// the distance, d - slack over d (1 without slack), so that the mean moves
// the centre downhill.
double Pull(float d, float slack) {
    if (slack == 0) return 1;
    return d > slack ? 1 - slack / d : 0;
}

Point PointOf(const OkLab& c) {
    return {static_cast<float>(c.L), static_cast<float>(c.a), static_cast<float>(c.b)};
}

// Hamerly's bounds (G. Hamerly, "Making k-means even faster", SDM 2010):
// each colour keeps an upper bound on the distance to its own centre and a
// lower bound on the distance to any other; while the upper bound stays
// below the lower one (or half the gap to the nearest other centre), the
// colour keeps its centre without a search. A colour that must search
// walks the other centres in order of their distance from its own centre
// o (Phillips' "compare-means" test, "Acceleration of k-means and related
// clustering algorithms", 2002): by the triangle inequality a centre j with
// d(o, j) - d(x, o) beyond the best distance found cannot be nearer, and
// nor can any centre after it. The answers are those of the plain search,
// only fewer distances are measured.
class Clustering {
public:
    // Every colour starts without slack (plain squared error).
    Clustering(std::vector<Point> points, std::vector<double> weights, std::vector<Point> centres)
        : points_(std::move(points)), weights_(std::move(weights)), slack_(points_.size(), 0.0f),
          centres_(std::move(centres)), owner_(points_.size()), upper_(points_.size()), lower_(points_.size()),
          half_(centres_.size()) {}

    // Gives slack to the colours of the dense part of the palette that cover
    // no flat area (see kUnnoticed); after AssignAll, before the rounds,
    // while the centres are the seed's.
    void GiveSlack() {
        SortNeighbours();
        double total = 0;
        for (double w : weights_) total += w;
        const double flat = kFlatShare * total / static_cast<double>(centres_.size());
        for (size_t i = 0; i < points_.size(); ++i)
            if (2 * half_[owner_[i]] <= kDense && weights_[i] < flat)
                slack_[i] = std::min(kUnnoticed, 2 * half_[owner_[i]]);
    }

    void AssignAll() {
        const long count = static_cast<long>(points_.size());
#pragma omp parallel for schedule(static) if (Worth(count))
        for (long i = 0; i < count; ++i) Search(static_cast<size_t>(i));
    }

    void Reassign() {
        SortNeighbours();
        const long count = static_cast<long>(points_.size());
#pragma omp parallel for schedule(static) if (Worth(count))
        for (long n = 0; n < count; ++n) {
            const size_t i = static_cast<size_t>(n);
            const float bound = std::max(half_[owner_[i]], lower_[i]);
            if (upper_[i] <= bound) continue;
            upper_[i] = Distance(points_[i], centres_[owner_[i]]);
            if (upper_[i] <= bound) continue;
            SearchFromOwner(i);
        }
    }

    // Moves every centre downhill (see kHalvings) and returns the longest
    // move; no centre's cost rises, so neither does the total. Each centre
    // sums its own colours in colour order, so the result does not depend
    // on the number of threads.
    double MoveCentres() {
        const size_t k = centres_.size();
        GroupByOwner();
        std::vector<Point> next = centres_;
        const long count = static_cast<long>(k);
#pragma omp parallel for schedule(dynamic, 4) if (Worth(static_cast<long>(points_.size())))
        for (long n = 0; n < count; ++n) {
            const size_t j = static_cast<size_t>(n);
            if (start_[j] != start_[j + 1]) next[j] = Downhill(j);
        }
        taken_.clear();
        for (size_t j = 0; j < k; ++j)
            if (start_[j] == start_[j + 1]) next[j] = FarthestColour();
        std::vector<float> moved(k, 0.0f);
        for (size_t j = 0; j < k; ++j) {
            moved[j] = Distance(centres_[j], next[j]);
            centres_[j] = next[j];
        }
        // Bounds follow the moves: the own centre may have come nearer by at
        // most its move, any other by at most the longest move of the rest.
        size_t longest = 0;
        for (size_t j = 1; j < k; ++j)
            if (moved[j] > moved[longest]) longest = j;
        float second = 0;
        for (size_t j = 0; j < k; ++j)
            if (j != longest) second = std::max(second, moved[j]);
        for (size_t i = 0; i < points_.size(); ++i) {
            upper_[i] += moved[owner_[i]];
            lower_[i] -= owner_[i] == longest ? second : moved[longest];
        }
        return moved[longest];
    }

    const std::vector<Point>& centres() const { return centres_; }
    const std::vector<unsigned>& owners() const { return owner_; }

private:
    struct Neighbour {
        float distance;
        unsigned centre;
        bool operator<(const Neighbour& o) const {
            return distance != o.distance ? distance < o.distance : centre < o.centre;
        }
    };

    // Per centre, every centre by distance from it (itself among them), and
    // half the distance to the nearest other one.
    void SortNeighbours() {
        const size_t k = centres_.size();
        neighbours_.resize(k * k);
        const long count = static_cast<long>(k);
#pragma omp parallel for schedule(static) if (Worth(count * count * 8))
        for (long n = 0; n < count; ++n) {
            const size_t j = static_cast<size_t>(n);
            Neighbour* row = &neighbours_[j * k];
            for (size_t o = 0; o < k; ++o) row[o] = {Distance(centres_[j], centres_[o]), static_cast<unsigned>(o)};
            std::sort(row, row + k);
            float nearest = std::numeric_limits<float>::max();
            for (size_t t = 0; t < k; ++t)
                if (row[t].centre != j) {
                    nearest = row[t].distance;
                    break;
                }
            half_[j] = nearest / 2;
        }
    }

    // Lists the colours by centre, each centre's in colour order.
    void GroupByOwner() {
        const size_t k = centres_.size();
        start_.assign(k + 1, 0);
        for (unsigned owner : owner_) ++start_[owner + 1];
        for (size_t j = 0; j < k; ++j) start_[j + 1] += start_[j];
        members_.resize(points_.size());
        std::vector<size_t> cursor(start_.begin(), start_.end() - 1);
        for (size_t i = 0; i < points_.size(); ++i) members_[cursor[owner_[i]]++] = i;
    }

    // Centre j's colours' cost with the centre at `at`.
    double CostAt(size_t j, const Point& at) const {
        double cost = 0;
        for (size_t m = start_[j]; m < start_[j + 1]; ++m) {
            const size_t i = members_[m];
            cost += weights_[i] * Cost(Distance(points_[i], at), slack_[i]);
        }
        return cost;
    }

    // The new place of centre j, which has colours: the mean of its colours,
    // each weighted by its pull, or a step towards it that costs no more
    // than where the centre stands; the present place when its colours all
    // lie within their slack or no step of kHalvings halvings helps.
    Point Downhill(size_t j) const {
        const Point& here = centres_[j];
        double sum[4] = {0, 0, 0, 0}, cost = 0;
        for (size_t m = start_[j]; m < start_[j + 1]; ++m) {
            const size_t i = members_[m];
            const float d = Distance(points_[i], here);
            const double w = weights_[i], u = w * Pull(d, slack_[i]);
            sum[0] += u;
            sum[1] += u * points_[i].L;
            sum[2] += u * points_[i].a;
            sum[3] += u * points_[i].b;
            cost += w * Cost(d, slack_[i]);
        }
        if (sum[0] <= 0) return here;
        Point trial{static_cast<float>(sum[1] / sum[0]), static_cast<float>(sum[2] / sum[0]),
                    static_cast<float>(sum[3] / sum[0])};
        for (int halving = 0; halving < kHalvings; ++halving) {
            if (CostAt(j, trial) <= cost) return trial;
            trial = {(trial.L + here.L) / 2, (trial.a + here.a) / 2, (trial.b + here.b) / 2};
        }
        return CostAt(j, trial) <= cost ? trial : here;
    }

    // Waking the team costs more than a small histogram's whole search.
    bool Worth(long count) const { return static_cast<double>(count) * centres_.size() > 4e6; }

    void Search(size_t i) {
        float best = std::numeric_limits<float>::max(), next = best;
        unsigned owner = 0;
        for (size_t j = 0; j < centres_.size(); ++j) {
            const float d = Distance2(points_[i], centres_[j]);
            if (d < best) {
                next = best;
                best = d;
                owner = static_cast<unsigned>(j);
            } else if (d < next) {
                next = d;
            }
        }
        owner_[i] = owner;
        upper_[i] = std::sqrt(best);
        lower_[i] = std::sqrt(next);
    }

    // The search of a colour whose upper bound was just made exact. The
    // stop test leaves a margin far wider than the rounding of the float
    // distances, so it never skips a centre that the plain search would
    // choose; equal distances go to the lower centre, as there. The lower
    // bound is the second distance found or, when the walk stopped, the
    // least distance the centres not visited can have.
    void SearchFromOwner(size_t i) {
        const size_t k = centres_.size();
        const Point& x = points_[i];
        const unsigned own = owner_[i];
        const float u = upper_[i];
        float best = Distance2(x, centres_[own]), next = std::numeric_limits<float>::max();
        float unvisited = std::numeric_limits<float>::max();
        unsigned owner = own;
        const Neighbour* row = &neighbours_[own * k];
        for (size_t t = 0; t < k; ++t) {
            const unsigned j = row[t].centre;
            if (j == own) continue;
            const float reach = row[t].distance - u;
            if (reach > 0 && reach * reach > best * 1.0001f) {
                unvisited = reach;
                break;
            }
            const float d = Distance2(x, centres_[j]);
            if (d < best || (d == best && j < owner)) {
                next = best;
                best = d;
                owner = j;
            } else if (d < next) {
                next = d;
            }
        }
        owner_[i] = owner;
        upper_[i] = std::sqrt(best);
        lower_[i] = std::min(std::sqrt(next), unvisited);
    }

    // A centre left without colours moves to the colour that its centre
    // serves worst (weight times cost), the lowest such colour on ties; that
    // colour then lowers the total the most. A colour taken by one empty
    // centre is not offered to another in the same round. The bounds need no
    // change: the move itself enters them.
    Point FarthestColour() {
        size_t worst = 0;
        double worstCost = -1;
        for (size_t i = 0; i < points_.size(); ++i) {
            if (std::find(taken_.begin(), taken_.end(), i) != taken_.end()) continue;
            const double cost = weights_[i] * Cost(Distance(points_[i], centres_[owner_[i]]), slack_[i]);
            if (cost > worstCost) {
                worstCost = cost;
                worst = i;
            }
        }
        taken_.push_back(worst);
        return points_[worst];
    }

    std::vector<Point> points_;
    std::vector<double> weights_;
    std::vector<float> slack_;  // per colour, see GiveSlack
    std::vector<Point> centres_;
    std::vector<unsigned> owner_;
    std::vector<float> upper_, lower_;
    std::vector<float> half_;
    std::vector<Neighbour> neighbours_;  // k rows of k, by SortNeighbours
    std::vector<size_t> taken_;  // colours given to empty centres this round
    std::vector<size_t> start_, members_;  // colours by centre, by GroupByOwner
};

}  // namespace

void KMeans(ColorHistogram& histogram, unsigned n, bool yuv) {
    if (n >= histogram.size()) return;
    ColorHistogram seed = histogram;
    MedianCutQuiet(seed, n, yuv);

    std::vector<Point> points;
    std::vector<double> weights;
    points.reserve(histogram.size());
    weights.reserve(histogram.size());
    for (const auto& [word, weight] : histogram) {
        points.push_back(PointOf(OkLabFromWord(word)));
        weights.push_back(weight);
    }
    std::vector<Point> centres;
    centres.reserve(seed.size());
    for (const auto& entry : seed) centres.push_back(PointOf(OkLabFromWord(entry.first)));

    Clustering clustering(std::move(points), std::move(weights), std::move(centres));
    clustering.AssignAll();
    clustering.GiveSlack();
    unsigned rounds = 0;
    while (rounds < kMaxRounds) {
        ++rounds;
        if (clustering.MoveCentres() <= kSettled) break;
        clustering.Reassign();
    }
    // The last move may have carried a colour's centre past another one;
    // the palette's weights follow the final nearest centres.
    clustering.Reassign();

    const auto& final = clustering.centres();
    std::vector<uint64_t> total(final.size(), 0);
    const auto& owners = clustering.owners();
    size_t i = 0;
    for (const auto& entry : histogram) total[owners[i++]] += entry.second;
    histogram.clear();
    for (size_t j = 0; j < final.size(); ++j) {
        if (total[j] == 0) continue;
        AddWeight(histogram, WordFromOkLab({final[j].L, final[j].a, final[j].b}), total[j]);
    }
    std::fprintf(stderr, "K-means-reduced to %u colors (aimed for %u) in %u rounds\n",
                 static_cast<unsigned>(histogram.size()), static_cast<unsigned>(final.size()), rounds);
}
