#include "align/canvas_align.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int SmallReach = 4;             // motions up to this size are always tried
constexpr size_t RarestChosen = 50;       // this many of the rarest frame signatures propose motions,
constexpr uint32_t FewPositions = 5;      // and so does every signature seen fewer times than this
constexpr unsigned ProposalsPerPoint = 80;
constexpr unsigned Probes = 4 * RarestChosen;
constexpr size_t RankedKept = 6;          // runners-up kept for the decision step
constexpr size_t SharedWindows = 1 << 15;  // frames with this many windows look them up on every thread

// The order in which candidates are tried and ties are settled: small
// motions first (|dx| + |dy|), then dx, then dy.
bool CandidateBefore(const Motion& a, const Motion& b) {
    const long long la = std::llabs(a.dx) + std::llabs(a.dy), lb = std::llabs(b.dx) + std::llabs(b.dy);
    if (la != lb) return la < lb;
    return a.dx != b.dx ? a.dx < b.dx : a.dy < b.dy;
}

bool FeatureBefore(const Feature& a, const Feature& b) {
    if (a.signature != b.signature) return a.signature < b.signature;
    return a.x != b.x ? a.x < b.x : a.y < b.y;
}

}  // namespace

Motion CanvasAligner::Align(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height) {
    ranked_.clear();
    cache_.Refresh(canvas, settings_->RefScale.x, settings_->RefScale.y, canvasFeatures_);
    // Without a shared signature every score is 0 and (0, 0) stands.
    if (width < 4 || height < 4 || canvasFeatures_.empty()) return Motion{};
    extractor_.Prepare(frame, width, height);
    GroupCanvasFeatures();
    MatchFrameWindows(width, height);
    if (canvasPoints_.empty()) return Motion{};

    const Canvas::Point origo = canvas.origo();
    ProposeMotions(origo);
    ScoreCandidates(origo, width, height);

    // The first candidate in candidate order with the highest score wins.
    Motion best{};
    unsigned bestScore = 0;
    for (size_t i = 0; i < candidates_.size(); ++i) {
        if (scores_[i] > bestScore) {
            bestScore = scores_[i];
            best = candidates_[i];
        }
    }
    RankCandidates();
    return best;
}

// The best-scored candidates, best first; equal scores in candidate order,
// so the first is always the motion Align returns.
void CanvasAligner::RankCandidates() {
    order_.clear();
    for (uint32_t i = 0; i < candidates_.size(); ++i)
        if (scores_[i] > 0) order_.push_back(i);
    const size_t keep = std::min(RankedKept, order_.size());
    std::partial_sort(order_.begin(), order_.begin() + keep, order_.end(), [&](uint32_t a, uint32_t b) {
        return scores_[a] != scores_[b] ? scores_[a] > scores_[b] : a < b;
    });
    for (size_t i = 0; i < keep; ++i) ranked_.push_back(candidates_[order_[i]]);
}

// The canvas features sorted by (signature, x, y), one run per signature.
void CanvasAligner::GroupCanvasFeatures() {
    std::sort(canvasFeatures_.begin(), canvasFeatures_.end(), FeatureBefore);
    signatures_.clear();
    for (uint32_t i = 0; i < canvasFeatures_.size();) {
        uint32_t end = i + 1;
        while (end < canvasFeatures_.size() && canvasFeatures_[end].signature == canvasFeatures_[i].signature) ++end;
        CanvasSignature s;
        s.canvas = {i, end - i};
        signatures_.push_back(s);
        i = end;
    }
}

// Finds the frame windows whose signature the canvas holds (nothing else can
// score or propose), counts them, and decides which signatures propose.
//
// A signature proposes when it is among the RarestChosen rarest of the
// frame, or occurs fewer than FewPositions times. Whenever at least
// RarestChosen frame signatures occur that rarely, the second rule alone
// decides; a handful of probe windows spread over the frame usually proves
// that without counting every signature of the frame.
void CanvasAligner::MatchFrameWindows(unsigned width, unsigned height) {
    const unsigned nx = width - 3, ny = height - 3;
    counts_.Reset(signatures_.size() + Probes);
    for (size_t g = 0; g < signatures_.size(); ++g)
        counts_.Insert(canvasFeatures_[signatures_[g].canvas.begin].signature, {0, static_cast<int32_t>(g), false});
    const size_t windows = static_cast<size_t>(nx) * ny;
    for (unsigned k = 0; k < Probes; ++k) {
        const size_t at = k * windows / Probes;
        const unsigned x = static_cast<unsigned>(at % nx), y = static_cast<unsigned>(at / nx);
        if (extractor_.Valid(x, y)) counts_.Insert(extractor_.SignatureAt(x, y), {0, -1, false}).probe = true;
    }

    frameSignature_.assign(static_cast<size_t>(width) * height, -1);
    // This runs beside the quick aligner and the first checks, which wait
    // for it: a large frame's rows are looked up on every thread, each
    // counting into a tally of its own, added up after in any order (the
    // table is only read meanwhile, and a row writes only its own windows).
    auto& entries = counts_.entries();
    const size_t keys = entries.size();
    const int threads = windows >= SharedWindows ? omp_get_max_threads() : 1;
    tallies_.assign(static_cast<size_t>(threads) * keys, 0);
#pragma omp parallel num_threads(threads) if (threads > 1)
    {
        uint32_t* tally = tallies_.data() + static_cast<size_t>(omp_get_thread_num()) * keys;
#pragma omp for schedule(static)
        for (int y = 0; y < static_cast<int>(ny); ++y) {
            // Over flat colour a row repeats one signature window after
            // window: the last one looked up is kept with its record.
            bool seen = false;
            Signature last;
            long long c = -1;
            int32_t* row = frameSignature_.data() + static_cast<size_t>(y) * width;
            for (unsigned x = 0; x < nx; ++x) {
                if (!extractor_.Valid(x, y)) continue;
                const Signature signature = extractor_.SignatureAt(x, y);
                if (!seen || signature != last) {
                    c = counts_.IndexOf(signature);
                    last = signature;
                    seen = true;
                }
                if (c < 0) continue;
                ++tally[c];
                if (entries[c].value.canvasSignature >= 0) row[x] = entries[c].value.canvasSignature;
            }
        }
    }
    for (int t = 0; t < threads; ++t) {
        const uint32_t* tally = tallies_.data() + static_cast<size_t>(t) * keys;
        for (size_t k = 0; k < keys; ++k) entries[k].value.count += tally[k];
    }

    size_t rareProbes = 0;
    for (const auto& e : counts_.entries()) {
        if (e.value.probe && e.value.count < FewPositions) ++rareProbes;
        if (e.value.canvasSignature >= 0) {
            CanvasSignature& s = signatures_[e.value.canvasSignature];
            s.seen = e.value.count;
            s.chosen = e.value.count > 0 && e.value.count < FewPositions;
        }
    }
    if (rareProbes < RarestChosen) ChooseByFullCount(width, height);

    // Only the signatures that propose need their frame positions: those
    // are listed, row by row, and grouped by signature (a counting sort).
    // Over repeating tiles most of the frame matches the canvas, and most
    // of it with signatures too common to propose.
    matches_.clear();
    for (unsigned y = 0; y < ny; ++y) {
        const int32_t* row = frameSignature_.data() + static_cast<size_t>(y) * width;
        for (unsigned x = 0; x < nx; ++x)
            if (row[x] >= 0 && signatures_[row[x]].chosen)
                matches_.push_back({row[x], {static_cast<int>(x), static_cast<int>(y)}});
    }
    for (CanvasSignature& s : signatures_) s.frame = {};
    for (const auto& m : matches_) ++signatures_[m.first].frame.count;
    uint32_t next = 0;
    for (CanvasSignature& s : signatures_) {
        s.frame.begin = next;
        next += s.frame.count;
    }
    framePositions_.resize(matches_.size());
    filled_.assign(signatures_.size(), 0);
    for (const auto& m : matches_) framePositions_[signatures_[m.first].frame.begin + filled_[m.first]++] = m.second;

    canvasPoints_.clear();
    for (size_t g = 0; g < signatures_.size(); ++g) {
        const CanvasSignature& s = signatures_[g];
        if (s.seen == 0) continue;
        for (uint32_t i = s.canvas.begin; i < s.canvas.begin + s.canvas.count; ++i)
            canvasPoints_.push_back({canvasFeatures_[i].x, canvasFeatures_[i].y, static_cast<int32_t>(g)});
    }
}

// The exact rule with every frame signature counted: needed for frames with
// little detail, where fewer than RarestChosen signatures are rare.
void CanvasAligner::ChooseByFullCount(unsigned width, unsigned height) {
    const unsigned nx = width - 3, ny = height - 3;
    allCounts_.Reset(static_cast<size_t>(nx) * ny);
    // Runs of one signature along a row are counted at once: the table
    // keeps its records in place, as it has room for every window.
    for (unsigned y = 0; y < ny; ++y) {
        uint32_t* count = nullptr;
        Signature last;
        for (unsigned x = 0; x < nx; ++x) {
            if (!extractor_.Valid(x, y)) {
                count = nullptr;
                continue;
            }
            const Signature signature = extractor_.SignatureAt(x, y);
            if (!count || signature != last) {
                count = &allCounts_.Insert(signature, 0);
                last = signature;
            }
            ++*count;
        }
    }
    auto& entries = allCounts_.entries();
    size_t rare = 0;
    std::vector<uint32_t> others;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value < FewPositions) ++rare;
        else others.push_back(i);
    }
    if (rare >= RarestChosen) return;  // the few-positions rule, already applied
    // Ranked by count, then signature: the first ones fill up the list.
    const size_t fill = std::min(RarestChosen - rare, others.size());
    std::partial_sort(others.begin(), others.begin() + fill, others.end(), [&](uint32_t a, uint32_t b) {
        return entries[a].value != entries[b].value ? entries[a].value < entries[b].value
                                                    : entries[a].key < entries[b].key;
    });
    for (size_t i = 0; i < fill; ++i) {
        const FrameCount* c = counts_.Find(entries[others[i]].key);
        if (c && c->canvasSignature >= 0) signatures_[c->canvasSignature].chosen = true;
    }
}

void CanvasAligner::ProposeMotions(Canvas::Point origo) {
    candidates_.clear();
    for (int dy = -SmallReach; dy <= SmallReach; ++dy)
        for (int dx = -SmallReach; dx <= SmallReach; ++dx) candidates_.push_back({dx, dy});

    const int count = static_cast<int>(signatures_.size());
    const bool many = matches_.size() > 4096;
#pragma omp parallel if (many)
    {
        std::vector<Motion> found;
#pragma omp for schedule(dynamic, 16) nowait
        for (int g = 0; g < count; ++g) {
            const CanvasSignature& s = signatures_[g];
            if (!s.chosen) continue;
            for (uint32_t f = s.frame.begin; f < s.frame.begin + s.frame.count; ++f) {
                const Point p = framePositions_[f];
                unsigned taken = 0;
                // Canvas positions in (x, y) order; the first ones in range count.
                for (uint32_t i = s.canvas.begin; i < s.canvas.begin + s.canvas.count; ++i) {
                    const Motion m{canvasFeatures_[i].x - origo.x - p.x, canvasFeatures_[i].y - origo.y - p.y};
                    if (!settings_->MotionVectorRange.Contains(m)) continue;
                    found.push_back(m);
                    if (++taken == ProposalsPerPoint) break;
                }
            }
        }
#pragma omp critical(CanvasAlignProposals)
        candidates_.insert(candidates_.end(), found.begin(), found.end());
    }

    // A set: sorted in candidate order, each motion once, whatever order
    // the threads delivered them in. A canvas of sand or sky proposes
    // hundreds of thousands of motions, mostly the same few again and
    // again: the repeats are dropped first, in one pass, so that only the
    // distinct motions are sorted.
    DropRepeatedCandidates();
    std::sort(candidates_.begin(), candidates_.end(),
              [](const Motion& a, const Motion& b) { return CandidateBefore(a, b); });
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end(),
                                  [](const Motion& a, const Motion& b) { return a.dx == b.dx && a.dy == b.dy; }),
                      candidates_.end());
}

// Keeps the first occurrence of each motion, in order, finding repeats in a
// hash table of indices into the kept ones.
void CanvasAligner::DropRepeatedCandidates() {
    const size_t n = candidates_.size();
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    slots_.assign(size, 0);
    const size_t mask = size - 1;
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        const Motion m = candidates_[i];
        uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(m.dx)) * 0x9E3779B97F4A7C15ull ^
                     static_cast<uint64_t>(static_cast<uint32_t>(m.dy)) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        for (size_t s = static_cast<size_t>(h) & mask;; s = (s + 1) & mask) {
            const uint32_t slot = slots_[s];  // 0 empty, else kept index + 1
            if (slot == 0) {
                candidates_[kept] = m;
                slots_[s] = static_cast<uint32_t>(++kept);
                break;
            }
            const Motion& seen = candidates_[slot - 1];
            if (seen.dx == m.dx && seen.dy == m.dy) break;
        }
    }
    candidates_.resize(kept);
}

void CanvasAligner::ScoreCandidates(Canvas::Point origo, unsigned width, unsigned height) {
    scores_.assign(candidates_.size(), 0);
    const long long windowsX = width - 3, windowsY = height - 3;
    const int count = static_cast<int>(candidates_.size());
    const bool many = static_cast<double>(candidates_.size()) * canvasPoints_.size() > 1e6;
    // A canvas feature at c scores for motion m when the frame holds its
    // signature at c - origo - m.
#pragma omp parallel for schedule(dynamic, 8) if (many)
    for (int i = 0; i < count; ++i) {
        const Motion m = candidates_[i];
        if (!settings_->MotionVectorRange.Contains(m)) continue;
        const long long offX = static_cast<long long>(origo.x) + m.dx, offY = static_cast<long long>(origo.y) + m.dy;
        unsigned score = 0;
        for (const CanvasPoint& c : canvasPoints_) {
            const long long px = c.x - offX, py = c.y - offY;
            if (px < 0 || py < 0 || px >= windowsX || py >= windowsY) continue;
            score += frameSignature_[static_cast<size_t>(py) * width + static_cast<size_t>(px)] == c.signature;
        }
        scores_[i] = score;
    }
}
