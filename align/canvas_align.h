// Alignment of a frame against the whole canvas: every valid 4x4 window of
// the frame is matched with the canvas's rare-window features, and the
// motion under which most frame windows land on identical canvas windows
// wins. Slower than the image aligner, but without a limit on the motion.
#pragma once

#include <cstdint>
#include <vector>

#include "align/feature_cache.h"
#include "align/features.h"
#include "canvas/canvas.h"

class CanvasAligner {
public:
    // The motion against the canvas's origo. Refreshes the feature cache
    // (clearing the changed flags of the blocks it re-reads). Only motions
    // inside MotionVectorRange are considered; (0, 0) when nothing matches.
    Motion Align(Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height);

    const FeatureCache& cache() const { return cache_; }

private:
    // One signature's run of positions in a list sorted by (signature, x, y).
    struct Group {
        uint32_t begin, count;
    };
    // A signature held by both the frame and the canvas.
    struct Common {
        Group frame, canvas;
        bool chosen;  // proposes motions
    };
    struct CanvasPoint {
        int x, y;
        int32_t common;  // index into commons_
    };

    void FindCommonSignatures();
    void ProposeMotions(Canvas::Point origo);
    void ScoreCandidates(Canvas::Point origo, unsigned width, unsigned height);

    FeatureCache cache_;
    FeatureExtractor extractor_;
    // Working memory of one call, kept so that frame after frame reuses it.
    std::vector<Feature> frameFeatures_, canvasFeatures_;
    std::vector<Group> frameGroups_;
    std::vector<Common> commons_;
    std::vector<int32_t> frameCommon_;  // per frame position: index into commons_, or -1
    std::vector<CanvasPoint> canvasPoints_;
    std::vector<Motion> candidates_;
    std::vector<unsigned> scores_;
};
