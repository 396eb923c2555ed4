/*
 * Searches one frame by luma against the canvas picture and the previous frame, and gathers the
 * motions found with a tolerance fitted to the noise. SetFrame comes first and KeepAsPrevious
 * last, as that swaps the frame's pyramid out of the search. The searches share matches_, so each
 * one's matches are used before the next search starts.
 */
#include "align/lossy_candidates.h"

#include <algorithm>

namespace {

// Every second row and column is plenty to measure the noise.
constexpr unsigned ProfileStep = 2;

// The first occurrence keeps its place, so the canvas's motions stay ahead of the previous
// frame's.
void AddDistinct(std::vector<Motion>& out, Motion m) {
    for (const Motion& c : out)
        if (c.dx == m.dx && c.dy == m.dy) return;
    out.push_back(m);
}

}  // namespace

bool LossyCandidates::SetFrame(const uint32_t* frame, unsigned width, unsigned height) {
    frame_ = frame;
    width_ = width;
    height_ = height;
    return search_.SetFrame(frame, width, height);
}

void LossyCandidates::Find(const uint32_t* picture, unsigned pw, unsigned ph, const MotionRange& range,
                           std::vector<Motion>& out, bool usePrevious, const LumaPyramid::Rect* changed) {
    out.clear();
    const SearchWindow window{Motion{}, Reach};
    unsigned tolerance = ~0u;
    // The right match shows the noise alone; a wrong one adds differences
    // of content, so of the two measurements the smaller is the better one.
    auto measure = [&](const LumaPyramid& reference, Motion shift) {
        const DifferenceProfile p =
            ProfileLumaDifferences(search_.framePyramid().level(0), reference.level(0), shift, ProfileStep);
        // With no pixel compared, the profile would give the floor of NoiseTolerance and wrongly
        // win the minimum.
        if (p.compared > 0) tolerance = std::min(tolerance, NoiseTolerance(p));
    };
    // The canvas has the last word, so its matches lead; the previous
    // frame's follow.
    if (picture && pw > 0 && ph > 0) {
        if (changed)
            picturePyramid_.Update(picture, pw, ph, TolerantSearch::Levels, *changed);
        else
            picturePyramid_.Build(picture, pw, ph, TolerantSearch::Levels);
        // Motions count from the last frame's place, pixel (96, 96) of the picture: dx = -96 reads
        // from column 0 and dx = 96 from column 192, the last where the frame fits if pw is width
        // + 192.
        search_.Search(picturePyramid_, Motion{Margin, Margin}, window, range, Keep, matches_);
        for (const TolerantMatch& m : matches_) AddDistinct(out, m.motion);
        if (!matches_.empty()) {
            const Motion best = matches_.front().motion;
            measure(picturePyramid_, Motion{best.dx + Margin, best.dy + Margin});
        }
    }
    if (usePrevious && !previous_.empty() && previousWidth_ == width_ && previousHeight_ == height_) {
        search_.Search(previousPyramid_, Motion{}, window, range, Keep, matches_);
        for (const TolerantMatch& m : matches_) AddDistinct(out, m.motion);
        if (!matches_.empty()) measure(previousPyramid_, matches_.front().motion);
    }
    // If neither reference could be measured, the earlier tolerance stays.
    if (tolerance != ~0u) tolerance_ = tolerance;
}

bool LossyCandidates::FindNear(Motion last, const MotionRange& range, TolerantMatch& out) {
    if (previous_.empty() || previousWidth_ != width_ || previousHeight_ != height_) return false;
    search_.Search(previousPyramid_, Motion{}, SearchWindow{last, 1}, range, 1, matches_);
    if (matches_.empty()) return false;
    out = matches_.front();
    const DifferenceProfile p =
        ProfileLumaDifferences(search_.framePyramid().level(0), previousPyramid_.level(0), out.motion, ProfileStep);
    if (p.compared > 0) tolerance_ = NoiseTolerance(p);
    return true;
}

// Call it once per SetFrame: the words are copied but the pyramids swapped, so a second call would
// pair the newer words with the older pyramid.
void LossyCandidates::KeepAsPrevious() {
    if (!frame_) return;
    previous_.assign(frame_, frame_ + static_cast<size_t>(width_) * height_);
    previousWidth_ = width_;
    previousHeight_ = height_;
    // The frame's pyramid is the next search's reference; SetFrame rebuilds
    // its own.
    search_.framePyramid().swap(previousPyramid_);
}

bool LossyCandidates::LooksLossyAgainst(const uint32_t* previous, const MotionRange& range) {
    if (!frame_) return false;
    // From here on `previous` is the reference for later searches, even when the answer is false.
    previous_.assign(previous, previous + static_cast<size_t>(width_) * height_);
    previousWidth_ = width_;
    previousHeight_ = height_;
    previousPyramid_.Build(previous_.data(), width_, height_, TolerantSearch::Levels);
    search_.Search(previousPyramid_, Motion{}, SearchWindow{Motion{}, Reach}, range, 1, matches_);
    if (matches_.empty()) return false;
    return LooksLossy(ProfileDifferences(frame_, width_, height_, previous_.data(), width_, height_,
                                         matches_.front().motion, ProfileStep));
}

void LossyCandidates::Reset() {
    // The pyramids stay as they are: an empty previous_ keeps Find and FindNear from reading the
    // old one, and a null frame_ makes KeepAsPrevious do nothing until the next SetFrame.
    previous_.clear();
    previousWidth_ = previousHeight_ = 0;
    frame_ = nullptr;
    tolerance_ = NoiseTolerance(DifferenceProfile{});
}
