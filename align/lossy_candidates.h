// Candidate motions for a frame that does not agree exactly with anything
// (a JPEG file, a frame taken from video), and the noise such frames carry.
//
// The tolerant search is run against the previous frame of this kind and
// against the canvas's background picture around the last frame's place;
// both see the quick aligner's +-37 window and camera jumps well beyond it.
// Which candidate is right is for the caller's check against the canvas to
// decide, with the tolerance measured here.
#pragma once

#include <cstdint>
#include <vector>

#include "align/difference_profile.h"
#include "align/luma_pyramid.h"
#include "align/tolerant_search.h"
#include "core/motion.h"

class LossyCandidates {
public:
    // How far from the last frame's place a motion is searched: the quick
    // aligner's window and jumps of up to 80 pixels, with room to spare.
    static constexpr int Reach = 96;
    // The canvas picture handed to Find extends this far beyond the last
    // frame on every side.
    static constexpr int Margin = Reach;

    // The frame to place (it must stay unchanged until KeepAsPrevious or the
    // next SetFrame); false when it holds too little detail to search with.
    bool SetFrame(const uint32_t* frame, unsigned width, unsigned height);

    // Candidates, best-fitting first and all distinct, from the previous
    // frame (when it has the frame's size and `usePrevious`) and from
    // `picture`: pw x ph words
    // of the canvas background whose pixel (Margin, Margin) lies under the
    // last frame's top-left corner. Also measures the noise (tolerance()).
    // `changed`, when given, says that the picture differs from the last
    // Find's only there (LumaPyramid::Update).
    void Find(const uint32_t* picture, unsigned pw, unsigned ph, const MotionRange& range, std::vector<Motion>& out,
              bool usePrevious = true, const LumaPyramid::Rect* changed = nullptr);

    // The camera mostly keeps its speed: the best motion within a pixel of
    // `last` against the previous frame, when it is a minimum of the cost
    // there (not a slope towards a better motion further out). Much cheaper
    // than Find; false when there is no previous frame of this size or no
    // such minimum. Also measures the noise at that motion (tolerance()).
    bool FindNear(Motion last, const MotionRange& range, TolerantMatch& out);

    // The luma difference up to which this frame's pixels agree with what
    // they show, measured at the best match of the last Find or FindNear;
    // the floor of NoiseTolerance when nothing could be measured yet.
    unsigned tolerance() const { return tolerance_; }

    // The frame of the last SetFrame becomes the one the next frame is
    // searched against.
    void KeepAsPrevious();
    // `previous` (the frame's size) becomes the frame searched against, and
    // says whether the frame of the last SetFrame, at its best match with
    // it, differs from it the way lossy frames do (LooksLossy).
    bool LooksLossyAgainst(const uint32_t* previous, const MotionRange& range);
    void Reset();

    // The search over the frame of the last SetFrame, to measure further
    // motions with.
    const TolerantSearch& search() const { return search_; }

private:
    // Searches kept from each reference.
    static constexpr size_t Keep = 4;

    TolerantSearch search_;
    const uint32_t* frame_ = nullptr;
    unsigned width_ = 0, height_ = 0;
    std::vector<uint32_t> previous_;
    unsigned previousWidth_ = 0, previousHeight_ = 0;
    LumaPyramid previousPyramid_, picturePyramid_;
    std::vector<TolerantMatch> matches_;
    unsigned tolerance_ = NoiseTolerance(DifferenceProfile{});
};
