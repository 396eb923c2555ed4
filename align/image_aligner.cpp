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

// The reference as an opaque input sample sees it at every place a
// candidate of the window can put it: its own colour where the reference is
// opaque, Any (agreeing with every sample) where it is hidden or transparent
// and beyond its edges within the margin, None farther out. So a sample
// agrees exactly where it equals the word or the word is Any.
struct PaddedReference {
    static constexpr uint32_t Any = 0xFFFFFFFFu, None = 0xFF000000u;  // both not opaque, as no sample is
    long long left = 0, top = 0;  // reference coordinates of word 0
    size_t width = 0;
    std::vector<uint32_t> words;

    // Covers every (x + dx, y + dy) of samples (x, y) of an inW x inH input.
    void Make(const uint32_t* reference, long long refW, long long refH, long long inW, long long inH) {
        left = -AlignerReach;
        top = -AlignerReach;
        const long long right = std::max(refW, inW) + AlignerReach, bottom = std::max(refH, inH) + AlignerReach;
        width = static_cast<size_t>(right - left);
        words.resize(width * static_cast<size_t>(bottom - top));
        // Row by row: the reference's own words, where the row has them,
        // between stretches beyond its edges.
        for (long long ry = top; ry < bottom; ++ry) {
            uint32_t* row = words.data() + static_cast<size_t>(ry - top) * width - left;  // indexed by rx
            const bool rowNear = ry >= -Margin && ry <= refH + Margin;
            auto beyond = [&](long long from, long long to) {
                for (long long rx = from; rx < to; ++rx)
                    row[rx] = rowNear && rx >= -Margin && rx <= refW + Margin ? Any : None;
            };
            if (ry < 0 || ry >= refH) {
                beyond(left, right);
                continue;
            }
            const uint32_t* source = reference + ry * refW;
            beyond(left, 0);
            for (long long rx = 0; rx < refW; ++rx) row[rx] = IsOpaque(source[rx]) ? source[rx] : Any;
            beyond(refW, right);
        }
    }
    const uint32_t* At(long long rx, long long ry) const {
        return words.data() + static_cast<size_t>(ry - top) * width + static_cast<size_t>(rx - left);
    }
};

// Scores the candidates one row of the window at a time. A row's candidates
// differ only in dx, so one sample's agreement with all of them is read from
// one stretch of one reference row, and the sample is fetched once per row
// instead of once per candidate. Candidates that can no longer reach the
// bound drop out of the row's list of live ones, so that a row whose
// candidates are all hopeless ends after a few samples.
//
// A transparent or hidden sample agrees with a candidate only where the
// candidate puts it beyond the reference but within the margin, which is a
// span or two of dx for each row: those agreements are counted for every
// candidate beforehand, and only the opaque samples are compared candidate
// by candidate. Otherwise a masked status bar, which takes the same share
// of every candidate's samples, would keep every candidate in reach of the
// bound for that many samples.
//
// The opaque samples on an edge (of a colour that differs from a
// neighbour's) are compared first: flat colour agrees with nearly every
// small motion, an edge only with the true one, so a hopeless candidate
// gathers the misses that abandon it within the first few dozen samples.
// Like the rest of the order, this changes no score that is kept.
//
// Where the bound is weak (sprites that no motion explains, the best share
// well below certain), most of a row's candidates stay live for hundreds
// of samples, and following a list of them costs more than comparing the
// whole row. A row then starts with every candidate, on a copy of the
// reference padded to the whole window (PaddedReference), where a sample's
// agreement with the row's 75 candidates is one comparison of two stretches
// of words, done in wide steps; once few candidates can still reach the
// bound, the row goes on with the list of those. Even under a certain
// seed many candidates of some rows can stay in reach for most samples (a
// masked status bar agrees with every candidate that moves it off the
// reference, flat ground with nearly every small motion): a row that is
// scored with a list goes wide again whenever many candidates are still
// live at a check.
class RowScorer {
public:
    // `opaque` and `clearCounts` are working memory, filled here.
    RowScorer(const uint32_t* reference, unsigned refW, unsigned refH, const uint32_t* input, unsigned inW,
              unsigned inH, const std::vector<Sample>& samples, std::vector<Sample>& opaque,
              std::vector<unsigned>& clearCounts)
        : ref_(reference), refW_(refW), refH_(refH), opaque_(opaque), clear_(clearCounts), inW_(inW), inH_(inH) {
        opaque.clear();
        clearCounts.assign(AlignerCandidates, 0);
        // Per row of the window, +1 at the first dx of a span and -1 after
        // its last; summed up below.
        int spans[AlignerSide][AlignerSide + 1] = {};
        auto addSpan = [&](int r, long long from, long long to) {
            from = std::max<long long>(from, -AlignerReach);
            to = std::min<long long>(to, AlignerReach);
            if (from > to) return;
            ++spans[r][from + AlignerReach];
            --spans[r][to + AlignerReach + 1];
        };
        auto onEdge = [&](const Sample& s) {
            const uint32_t* at = input + static_cast<size_t>(s.y) * inW + s.x;
            return (s.x > 0 && at[-1] != s.word) || (s.x + 1u < inW && at[1] != s.word) ||
                   (s.y > 0 && at[-static_cast<ptrdiff_t>(inW)] != s.word) || (s.y + 1u < inH && at[inW] != s.word);
        };
        for (const Sample& s : samples) {
            if (IsOpaque(s.word)) {
                if (onEdge(s)) opaque.push_back(s);
                continue;
            }
            for (int dy = -AlignerReach; dy <= AlignerReach; ++dy) {
                const long long ry = s.y + dy;
                const int r = dy + AlignerReach;
                if (ry >= 0 && ry < refH_) {
                    // Within the reference it agrees with nothing: only the
                    // margins left and right of it.
                    addSpan(r, -Margin - s.x, -1 - s.x);
                    addSpan(r, refW_ - s.x, refW_ + Margin - s.x);
                } else if (ry >= -Margin && ry <= refH_ + Margin) {
                    addSpan(r, -Margin - s.x, refW_ + Margin - s.x);
                }
            }
        }
        for (const Sample& s : samples)
            if (IsOpaque(s.word) && !onEdge(s)) opaque.push_back(s);
        for (int r = 0; r < AlignerSide; ++r) {
            int sum = 0;
            for (int c = 0; c < AlignerSide; ++c) {
                sum += spans[r][c];
                clearCounts[static_cast<size_t>(r) * AlignerSide + c] = static_cast<unsigned>(sum);
            }
        }
    }

    // Writes the number of samples that agree with candidate (dx, dy) into
    // rowScores[dx + AlignerReach] for dx = first .. last, leaving alone the
    // ones at `skip` (already scored; a value outside the window skips
    // nothing), and returns the row's highest score.
    // With a bound, a candidate is abandoned once its count, with every
    // opaque sample still to come agreeing, would stay below the bound's
    // current value; the partial count it keeps is then below that value,
    // so it can never beat a candidate that reached it.
    unsigned Score(int dy, int first, int last, const int (&skip)[2], const std::atomic<unsigned>* bound,
                   unsigned* rowScores) const {
        const unsigned total = static_cast<unsigned>(opaque_.size());
        // Counted here and stored once at the end: threads scoring
        // neighbouring rows would otherwise keep taking each other's cache
        // lines of the score table.
        unsigned agreed[AlignerSide];  // by dx + AlignerReach
        std::copy_n(clear_.data() + static_cast<size_t>(dy + AlignerReach) * AlignerSide, AlignerSide, agreed);
        static_assert(AlignerSide <= 256, "a live candidate's column fits in a byte");
        uint8_t live[AlignerSide];          // dx + AlignerReach of the candidates still counting
        auto counting = [&](int dx) { return dx >= first && dx <= last && dx != skip[0] && dx != skip[1]; };
        // The candidates that can still reach the bound with the samples
        // from k on. A candidate that could not at some earlier sample
        // cannot now either, whatever it counted since: its count grew by
        // at most the samples it saw, and the bound only rises.
        auto listLive = [&](unsigned k) {
            const unsigned needed = bound ? bound->load(std::memory_order_relaxed) : 0;
            unsigned n = 0;
            for (int dx = first; dx <= last; ++dx)
                if (counting(dx) && agreed[dx + AlignerReach] + (total - k) >= needed)
                    live[n++] = static_cast<uint8_t>(dx + AlignerReach);
            return n;
        };
        unsigned k = 0;
        unsigned count = listLive(0);
        // Rows start wide where every row is expected to need it; otherwise
        // a row goes wide once it still has many live candidates at a check.
        bool wide = padded_ != nullptr;
        while (k < total && count > 0) {
            if (wide) {
                // Every candidate of the row at once, the ones not asked for
                // and those already abandoned too (they are not stored, or
                // stay out of reach as said above), until few can reach the
                // bound.
                const PaddedReference& p = *Padded();
                for (; k < total; ++k) {
                    if (k % WideCheck == 0 && k > 0 && bound) {
                        const unsigned needed = bound->load(std::memory_order_relaxed);
                        unsigned reach = 0;
                        for (int dx = first; dx <= last; ++dx)
                            reach += counting(dx) && agreed[dx + AlignerReach] + (total - k) >= needed;
                        if (reach <= FewLive) break;
                    }
                    const Sample& s = opaque_[k];
                    const uint32_t* q = p.At(s.x - AlignerReach, s.y + dy);
                    const uint32_t word = s.word;
                    for (int c = 0; c < AlignerSide; ++c)
                        agreed[c] += (q[c] == word) | (q[c] == PaddedReference::Any);
                }
                count = listLive(k);
                wide = false;
                continue;
            }
            for (; k < total && count > 0; ++k) {
                if (k % WideCheck == 0 && k > 0 && count > ManyLive && CanGoWide()) {
                    wide = true;
                    break;
                }
                const Sample& s = opaque_[k];
                // A candidate stays while its count plus the samples after
                // this one reaches the bound.
                const unsigned needed = bound ? bound->load(std::memory_order_relaxed) : 0;
                const unsigned after = total - k - 1;
                const long long ry = s.y + dy;
                const uint32_t* row = ry >= 0 && ry < refH_ ? ref_ + ry * refW_ : nullptr;
                // Outside the reference only the margin counts, and the row
                // alone may already be beyond it.
                const bool rowNear = ry >= -Margin && ry <= refH_ + Margin;
                const long long left = static_cast<long long>(s.x) - AlignerReach;
                unsigned kept = 0;
                for (unsigned j = 0; j < count; ++j) {
                    const unsigned c = live[j];
                    const long long rx = left + c;
                    bool agree;
                    if (row && rx >= 0 && rx < refW_) {
                        // A hidden or transparent reference pixel proves nothing.
                        const uint32_t rv = row[rx];
                        agree = !IsOpaque(rv) | (rv == s.word);
                    } else {
                        agree = rowNear & (rx >= -Margin) & (rx <= refW_ + Margin);
                    }
                    agreed[c] += agree;
                    live[kept] = static_cast<uint8_t>(c);
                    kept += agreed[c] + after >= needed;
                }
                count = kept;
            }
        }

        unsigned best = 0;
        for (int dx = first; dx <= last; ++dx) {
            if (dx == skip[0] || dx == skip[1]) continue;
            rowScores[dx + AlignerReach] = agreed[dx + AlignerReach];
            best = std::max(best, agreed[dx + AlignerReach]);
        }
        return best;
    }

    // Rows score on the padded reference from the start, every one of them
    // (it is made before the rows run side by side); null: with lists only.
    void UsePadded(const PaddedReference* padded) { padded_ = padded; }
    // Rows scored one after another may make the padded reference in
    // `store` when one of them first needs it.
    void MayPad(PaddedReference* store) { lazy_ = store; }

private:
    // A wide row checks every this many samples whether it should go on
    // with a list, which it does once no more than this many candidates
    // can still reach the bound.
    static constexpr unsigned WideCheck = 16;
    static constexpr unsigned FewLive = 16;
    // A row scored with a list goes wide when at a check more than this
    // many candidates are still live: above FewLive, so that a row does
    // not keep switching back and forth.
    static constexpr unsigned ManyLive = 2 * FewLive;

    bool CanGoWide() const { return padded_ || lazy_; }
    const PaddedReference* Padded() const {
        if (!padded_) {
            lazy_->Make(ref_, refW_, refH_, inW_, inH_);
            padded_ = lazy_;
        }
        return padded_;
    }

    const uint32_t* ref_;
    long long refW_, refH_;
    const std::vector<Sample>& opaque_;
    const std::vector<unsigned>& clear_;  // per candidate, its agreeing transparent or hidden samples
    long long inW_, inH_;
    // Made before the rows run, or on first need when they run one after
    // another.
    mutable const PaddedReference* padded_ = nullptr;
    PaddedReference* lazy_ = nullptr;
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
    static thread_local std::vector<Sample> opaqueStore;
    static thread_local std::vector<unsigned> clearStore;
    std::vector<Sample>& samples = sampleStore;
    std::vector<unsigned>& scores = scoreStore;
    DrawSamples(input, inW, inH, rx, ry, samples);
    const unsigned total = static_cast<unsigned>(samples.size());
    scores.assign(AlignerCandidates, 0);

    // The part of the window the motion range allows; nothing else is
    // scored.
    const MotionRange& range = settings.MotionVectorRange;
    const int left = std::max(range.xmin, -AlignerReach), right = std::min(range.xmax, AlignerReach);
    const int top = std::max(range.ymin, -AlignerReach), bottom = std::min(range.ymax, AlignerReach);
    const bool anyScored = left <= right && top <= bottom;

    // Every score is needed for the report; otherwise a candidate may be
    // abandoned once it cannot reach the best score known so far, which
    // cannot change the winner or its score.
    const bool report = settings.Verbosity >= 3;
    RowScorer scorer(reference, refW, refH, input, inW, inH, samples, opaqueStore, clearStore);
    std::atomic<unsigned> bestSoFar{0};
    const std::atomic<unsigned>* bound = report ? nullptr : &bestSoFar;
    unsigned* rowOf[AlignerSide];  // the scores of row dy at rowOf[dy + AlignerReach]
    for (int r = 0; r < AlignerSide; ++r) rowOf[r] = scores.data() + r * AlignerSide;

    // Score the likely winners first so the bound is high from the start,
    // and note them per row so that the rows skip them.
    const Window seeds[] = {{std::clamp(hint.dx, -AlignerReach, AlignerReach),
                             std::clamp(hint.dy, -AlignerReach, AlignerReach)},
                            {0, 0}};
    const int none[2] = {AlignerSide, AlignerSide};  // no dx of the window
    int seedDx[AlignerSide][2];
    for (auto& row : seedDx) row[0] = row[1] = AlignerSide;
    for (int k = 0; k < 2; ++k) {
        const Window& seed = seeds[k];
        const int r = seed.dy + AlignerReach;
        if (seedDx[r][0] == seed.dx || !range.Contains(seed.dx, seed.dy)) continue;  // (0, 0) was the hint
        // The second seed may already be abandoned against the first: the
        // best score after both is the same either way.
        RaiseTo(bestSoFar, scorer.Score(seed.dy, seed.dx, seed.dx, none, bound, rowOf[r]));
        seedDx[r][k] = seed.dx;
    }

    // When a seed already looks certain, nearly every other candidate is
    // abandoned after a sample or two, and starting threads would cost more
    // than the whole loop.
    const bool quick = bound && bestSoFar.load() >= CertainShare * total;
    // Otherwise the bound is likely too weak for lists alone.
    static thread_local PaddedReference paddedStore;
    if (!quick) {
        paddedStore.Make(reference, refW, refH, inW, inH);
        scorer.UsePadded(&paddedStore);
    } else {
        scorer.MayPad(&paddedStore);
    }
#pragma omp parallel for schedule(guided, 1) if (!quick)
    for (int dy = top; dy <= bottom; ++dy) {
        const int r = dy + AlignerReach;
        RaiseTo(bestSoFar, scorer.Score(dy, left, right, seedDx[r], bound, rowOf[r]));
    }

    // Ties go to the first candidate in list order, whatever the threads
    // did. The scan starts at the first candidate of the list, scored or
    // not (an unscored one reads 0).
    int best = 0, worst = 0;
    unsigned B = scores[0], W = scores[0];
    for (int dy = top; dy <= bottom; ++dy) {
        for (int dx = left; dx <= right; ++dx) {
            const int i = IndexOf(dx, dy);
            const unsigned score = scores[i];
            if (score > B) B = score, best = i;
            if (score < W) W = score, worst = i;
        }
    }
    if (report) PrintReport(scores, total, best, worst);

    AlignerResult result;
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
