#include "align/image_aligner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/pixel_word.h"


namespace {

// Samples that fall outside the reference still agree this far beyond its
// edges: the frame has just scrolled there, nothing contradicts it.
constexpr long long Margin = 32;
// A best score below this share of the samples is not trusted.
constexpr double CertainShare = 0.8;

struct Sample {
    int x, y;
    uint32_t word;  // the input word at (x, y)
};

struct Window {
    int dx, dy;
};

Window CandidateAt(int index) {
    return {index % AlignerSide - AlignerReach, index / AlignerSide - AlignerReach};
}

int IndexOf(int dx, int dy) { return (dy + AlignerReach) * AlignerSide + dx + AlignerReach; }

// Draws the sample points cell by cell from the C library's generator, on
// the calling thread so the sequence never depends on the thread count.
// They are stored interleaved across the cells (every cell's first point,
// then every cell's second, ...), so that a candidate's early samples cover
// the whole frame; the order does not change any score.
void DrawSamples(const uint32_t* input, unsigned inW, unsigned inH, unsigned rx, unsigned ry,
                 std::vector<Sample>& samples) {
    const unsigned perCell = (rx * ry + 59) / 60;
    const unsigned cols = (inW + rx - 1) / rx, rows = (inH + ry - 1) / ry;
    const size_t cells = static_cast<size_t>(cols) * rows;
    samples.resize(cells * perCell);
    size_t cell = 0;
    for (unsigned row = 0; row < rows; ++row) {
        const unsigned top = row * ry, height = std::min(ry, inH - top);
        for (unsigned col = 0; col < cols; ++col, ++cell) {
            const unsigned left = col * rx, width = std::min(rx, inW - left);
            for (unsigned k = 0; k < perCell; ++k) {
                const unsigned x = left + static_cast<unsigned>(std::rand()) % width;
                const unsigned y = top + static_cast<unsigned>(std::rand()) % height;
                samples[k * cells + cell] = {static_cast<int>(x), static_cast<int>(y),
                                             input[static_cast<size_t>(y) * inW + x]};
            }
        }
    }
}

class Scorer {
public:
    Scorer(const uint32_t* reference, unsigned refW, unsigned refH, const std::vector<Sample>& samples)
        : ref_(reference), refW_(refW), refH_(refH), samples_(samples) {}

    // The number of samples that agree with candidate (dx, dy). With a
    // bound, stops as soon as the candidate can no longer reach the bound's
    // value; the partial count it then returns is below that value.
    unsigned Score(int dx, int dy, const std::atomic<unsigned>* bound) const {
        const unsigned total = static_cast<unsigned>(samples_.size());
        unsigned score = 0, misses = 0;
        for (const Sample& s : samples_) {
            const int rx = s.x + dx, ry = s.y + dy;
            bool agree;
            if (static_cast<unsigned>(rx) < refW_ && static_cast<unsigned>(ry) < refH_) {
                if (!IsOpaque(s.word)) {
                    agree = false;  // a hidden or transparent input pixel proves nothing
                } else {
                    const uint32_t rv = ref_[static_cast<size_t>(ry) * refW_ + rx];
                    agree = !IsOpaque(rv) || rv == s.word;
                }
            } else {
                agree = rx >= -Margin && rx <= refW_ + Margin && ry >= -Margin && ry <= refH_ + Margin;
            }
            if (agree) {
                ++score;
            } else if (bound && ++misses > total - bound->load(std::memory_order_relaxed)) {
                return score;
            }
        }
        return score;
    }

private:
    const uint32_t* ref_;
    long long refW_, refH_;
    const std::vector<Sample>& samples_;
};

void RaiseTo(std::atomic<unsigned>& value, unsigned candidate) {
    unsigned seen = value.load(std::memory_order_relaxed);
    while (candidate > seen && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

void PrintReport(const std::vector<unsigned>& scores, unsigned total, int best, int worst) {
    const unsigned B = scores[best], W = scores[worst];
    const Window estimate = CandidateAt(best);
    const double share = total ? 100.0 * B / total : 0.0;
    const double worstShare = total ? 100.0 * W / total : 0.0;
    const bool ok = B >= CertainShare * total;
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line,
                  "---------------------------\nMax: %u, Best: %u (%.1f%%%s), Worst: %u(%.1f%%), estimate %d,%d\n",
                  total, B, share, ok ? " [OK]" : "", W, worstShare, estimate.dx, estimate.dy);
    text += line;

    constexpr unsigned Bins = 10;
    unsigned bins[Bins] = {};
    const unsigned span = B - W + 1;
    for (unsigned s : scores)
        for (unsigned k = 0; k < Bins; ++k)
            if (s >= W + (k * span) / Bins && s < W + ((k + 1) * span) / Bins) ++bins[k];
    const unsigned most = *std::max_element(bins, bins + Bins);
    for (unsigned eighths = 8; eighths >= 1; --eighths) {
        const unsigned threshold = (eighths * most) / 8;
        for (unsigned k = 0; k < Bins; ++k) text += bins[k] > threshold ? '#' : '.';
        text += '\n';
    }
    for (unsigned k = 0; k < Bins; ++k) text += bins[k] >= 1 ? '#' : '.';
    text += '\n';

    for (int i = 0; i < AlignerCandidates; ++i) {
        if (i % AlignerSide == 0) text += '\n';
        std::snprintf(line, sizeof line, i == best ? "[%4u]" : "%5u ", scores[i]);
        text += line;
    }
    text += '\n';
    std::fputs(text.c_str(), stderr);
}

}  // namespace

AlignerResult ImageAligner(const AlignSettings& settings, const uint32_t* reference, unsigned refW, unsigned refH,
                           const uint32_t* input, unsigned inW, unsigned inH, Motion hint) {
    if (refW == 0 || refH == 0) return {};
    const unsigned rx = std::max(settings.RefScale.x, 1u), ry = std::max(settings.RefScale.y, 1u);

    // Working memory kept between calls (the aligner runs once per frame).
    // Locals refer to the calling thread's copies, so that the parallel
    // loop below shares them.
    static thread_local std::vector<Sample> sampleStore;
    static thread_local std::vector<unsigned> scoreStore;
    static thread_local std::vector<uint8_t> scoredStore;
    std::vector<Sample>& samples = sampleStore;
    std::vector<unsigned>& scores = scoreStore;
    std::vector<uint8_t>& scored = scoredStore;
    DrawSamples(input, inW, inH, rx, ry, samples);
    const unsigned total = static_cast<unsigned>(samples.size());
    scores.assign(AlignerCandidates, 0);
    scored.assign(AlignerCandidates, 0);

    // Every score is needed for the report; otherwise a candidate may be
    // abandoned once it cannot reach the best score known so far, which
    // cannot change the winner or its score.
    const bool report = settings.Verbosity >= 3;
    const MotionRange& range = settings.MotionVectorRange;
    const Scorer scorer(reference, refW, refH, samples);
    std::atomic<unsigned> bestSoFar{0};
    const std::atomic<unsigned>* bound = report ? nullptr : &bestSoFar;

    // Score the likely winners first so the bound is high from the start.
    const Window seeds[] = {{std::clamp(hint.dx, -AlignerReach, AlignerReach),
                             std::clamp(hint.dy, -AlignerReach, AlignerReach)},
                            {0, 0}};
    const int seedIndex[2] = {IndexOf(seeds[0].dx, seeds[0].dy), IndexOf(0, 0)};
    for (const Window& seed : seeds) {
        const int i = IndexOf(seed.dx, seed.dy);
        if (scored[i] || !range.Contains(seed.dx, seed.dy)) continue;
        scores[i] = scorer.Score(seed.dx, seed.dy, nullptr);
        scored[i] = 1;
        RaiseTo(bestSoFar, scores[i]);
    }

    // When a seed already looks certain, nearly every other candidate is
    // abandoned after a sample or two, and starting threads would cost more
    // than the whole loop.
    const bool quick = bound && bestSoFar.load() >= CertainShare * total;
#pragma omp parallel for schedule(guided, 1) if (!quick)
    for (int i = 0; i < AlignerCandidates; ++i) {
        const Window c = CandidateAt(i);
        if (i == seedIndex[0] || i == seedIndex[1] || !range.Contains(c.dx, c.dy)) continue;
        const unsigned score = scorer.Score(c.dx, c.dy, bound);
        scores[i] = score;
        scored[i] = 1;
        RaiseTo(bestSoFar, score);
    }

    // Ties go to the first candidate in list order, whatever the threads did.
    int best = 0, worst = 0;
    bool anyScored = false;
    for (int i = 0; i < AlignerCandidates; ++i) {
        if (!scored[i]) continue;
        anyScored = true;
        if (scores[i] > scores[best]) best = i;
        if (scores[i] < scores[worst]) worst = i;
    }
    if (report) PrintReport(scores, total, best, worst);

    AlignerResult result;
    const unsigned B = scores[best];
    if (!anyScored) {
        // The motion range excludes the whole window: this aligner has no
        // answer, so let the canvas alignment look beyond it.
        result.uncertain = true;
    } else if (B != 0) {
        const Window w = CandidateAt(best);
        result.motion = {w.dx, w.dy};
        result.uncertain = B < CertainShare * total;
    }
    return result;
}
