#include "align/canvas_align.h"

#include <algorithm>
#include <cstdlib>

#include "driver/settings.h"

namespace {

constexpr int SmallReach = 4;             // motions up to this size are always tried
constexpr size_t RarestChosen = 50;       // this many of the rarest frame signatures propose motions,
constexpr uint32_t FewPositions = 5;      // and so does every signature seen fewer times than this
constexpr unsigned ProposalsPerPoint = 80;

bool InRange(const Motion& m) {
    const auto& r = gSettings.MotionVectorRange;
    return m.dx >= r.xmin && m.dx <= r.xmax && m.dy >= r.ymin && m.dy <= r.ymax;
}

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

Motion CanvasAligner::Align(Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height) {
    extractor_.Extract(frame, 0, 0, width, height, 1, 1, frameFeatures_);
    cache_.Refresh(canvas, canvasFeatures_);
    FindCommonSignatures();
    // Without a shared signature every score is 0 and (0, 0) stands.
    if (commons_.empty()) return Motion{};

    frameCommon_.assign(static_cast<size_t>(width) * height, -1);
    canvasPoints_.clear();
    for (size_t k = 0; k < commons_.size(); ++k) {
        const Common& c = commons_[k];
        for (uint32_t i = c.frame.begin; i < c.frame.begin + c.frame.count; ++i)
            frameCommon_[static_cast<size_t>(frameFeatures_[i].y) * width + frameFeatures_[i].x] =
                static_cast<int32_t>(k);
        for (uint32_t i = c.canvas.begin; i < c.canvas.begin + c.canvas.count; ++i)
            canvasPoints_.push_back({canvasFeatures_[i].x, canvasFeatures_[i].y, static_cast<int32_t>(k)});
    }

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
    return best;
}

void CanvasAligner::FindCommonSignatures() {
    commons_.clear();
    if (frameFeatures_.empty() || canvasFeatures_.empty()) return;
    std::sort(frameFeatures_.begin(), frameFeatures_.end(), FeatureBefore);
    std::sort(canvasFeatures_.begin(), canvasFeatures_.end(), FeatureBefore);

    frameGroups_.clear();
    size_t rareCount = 0;
    for (uint32_t i = 0; i < frameFeatures_.size();) {
        uint32_t end = i + 1;
        while (end < frameFeatures_.size() && frameFeatures_[end].signature == frameFeatures_[i].signature) ++end;
        frameGroups_.push_back({i, end - i});
        if (end - i < FewPositions) ++rareCount;
        i = end;
    }

    // Ranked by position count (signature order among equals), the first
    // RarestChosen signatures propose motions, and after them every
    // signature with fewer than FewPositions positions. When there are at
    // least RarestChosen such few-position signatures, they are exactly the
    // chosen ones; otherwise the next most rare signatures fill up the list.
    std::vector<uint8_t> chosen(frameGroups_.size(), 0);
    std::vector<uint32_t> others;
    for (uint32_t g = 0; g < frameGroups_.size(); ++g) {
        if (frameGroups_[g].count < FewPositions) chosen[g] = 1;
        else if (rareCount < RarestChosen) others.push_back(g);
    }
    if (rareCount < RarestChosen) {
        const size_t fill = std::min(RarestChosen - rareCount, others.size());
        std::partial_sort(others.begin(), others.begin() + fill, others.end(), [&](uint32_t a, uint32_t b) {
            return frameGroups_[a].count != frameGroups_[b].count ? frameGroups_[a].count < frameGroups_[b].count
                                                                  : a < b;
        });
        for (size_t i = 0; i < fill; ++i) chosen[others[i]] = 1;
    }

    // Both lists are in signature order: walk them side by side.
    size_t g = 0;
    for (uint32_t i = 0; i < canvasFeatures_.size() && g < frameGroups_.size();) {
        uint32_t end = i + 1;
        const Signature& s = canvasFeatures_[i].signature;
        while (end < canvasFeatures_.size() && canvasFeatures_[end].signature == s) ++end;
        while (g < frameGroups_.size() && frameFeatures_[frameGroups_[g].begin].signature < s) ++g;
        if (g < frameGroups_.size() && frameFeatures_[frameGroups_[g].begin].signature == s)
            commons_.push_back({frameGroups_[g], {i, end - i}, chosen[g] != 0});
        i = end;
    }
}

void CanvasAligner::ProposeMotions(Canvas::Point origo) {
    candidates_.clear();
    for (int dy = -SmallReach; dy <= SmallReach; ++dy)
        for (int dx = -SmallReach; dx <= SmallReach; ++dx) candidates_.push_back({dx, dy});

    const int count = static_cast<int>(commons_.size());
#pragma omp parallel
    {
        std::vector<Motion> found;
#pragma omp for schedule(dynamic, 16) nowait
        for (int k = 0; k < count; ++k) {
            const Common& c = commons_[k];
            if (!c.chosen) continue;
            for (uint32_t f = c.frame.begin; f < c.frame.begin + c.frame.count; ++f) {
                const Feature& p = frameFeatures_[f];
                unsigned taken = 0;
                // Canvas positions in (x, y) order; the first ones in range count.
                for (uint32_t i = c.canvas.begin; i < c.canvas.begin + c.canvas.count; ++i) {
                    const Motion m{canvasFeatures_[i].x - origo.x - p.x, canvasFeatures_[i].y - origo.y - p.y};
                    if (!InRange(m)) continue;
                    found.push_back(m);
                    if (++taken == ProposalsPerPoint) break;
                }
            }
        }
#pragma omp critical(CanvasAlignProposals)
        candidates_.insert(candidates_.end(), found.begin(), found.end());
    }

    // A set: sorted in candidate order, each motion once, whatever order
    // the threads delivered them in.
    std::sort(candidates_.begin(), candidates_.end(), CandidateBefore);
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end(),
                                  [](const Motion& a, const Motion& b) { return a.dx == b.dx && a.dy == b.dy; }),
                      candidates_.end());
}

void CanvasAligner::ScoreCandidates(Canvas::Point origo, unsigned width, unsigned height) {
    scores_.assign(candidates_.size(), 0);
    if (width < 4 || height < 4) return;
    const long long windowsX = width - 3, windowsY = height - 3;
    const int count = static_cast<int>(candidates_.size());
    // A canvas feature at c scores for motion m when the frame holds its
    // signature at c - origo - m; canvas features whose signature the frame
    // lacks can never score and are not in canvasPoints_.
#pragma omp parallel for schedule(dynamic, 8)
    for (int i = 0; i < count; ++i) {
        const Motion m = candidates_[i];
        if (!InRange(m)) continue;
        const long long offX = static_cast<long long>(origo.x) + m.dx, offY = static_cast<long long>(origo.y) + m.dy;
        unsigned score = 0;
        for (const CanvasPoint& c : canvasPoints_) {
            const long long px = c.x - offX, py = c.y - offY;
            if (px < 0 || py < 0 || px >= windowsX || py >= windowsY) continue;
            score += frameCommon_[static_cast<size_t>(py) * width + static_cast<size_t>(px)] == c.common;
        }
        scores_[i] = score;
    }
}
