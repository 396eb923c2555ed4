// Alignment of a frame against the whole canvas: every valid 4x4 window of
// the frame is matched with the canvas's rare-window features, and the
// motion under which most frame windows land on identical canvas windows
// wins. Slower than the image aligner, but without a limit on the motion.
#pragma once

#include <cstdint>
#include <vector>

#include "align/feature_cache.h"
#include "align/features.h"
#include "align/signature_table.h"
#include "canvas/canvas.h"
#include "core/settings.h"

class CanvasAligner {
public:
    // `settings` must outlive the aligner.
    explicit CanvasAligner(const AlignSettings& settings) : settings_(&settings) {}

    // The motion against the canvas's origo. Refreshes the feature cache
    // with the blocks written since its last look. Only motions inside
    // MotionVectorRange are considered; (0, 0) when nothing matches.
    Motion Align(const Canvas& canvas, const uint32_t* frame, unsigned width, unsigned height);

    const FeatureCache& cache() const { return cache_; }
    // The few best-scored motions of the last Align, best first (its answer
    // leads); empty when nothing matched.
    const std::vector<Motion>& ranked() const { return ranked_; }

private:
    // A run of a list, here of entries that share a signature.
    struct Run {
        uint32_t begin = 0, count = 0;
    };
    // One signature that the canvas holds: its canvas positions (a run of
    // the sorted canvas features) and what the frame has of it.
    struct CanvasSignature {
        Run canvas;
        Run frame;            // into framePositions_, for a chosen signature
        uint32_t seen = 0;    // the frame's windows of this signature
        bool chosen = false;  // the frame's occurrences propose motions
    };
    struct FrameCount {
        uint32_t count;
        int32_t canvasSignature;  // index into signatures_, or -1
        bool probe;
    };
    struct Point {
        int x, y;
    };
    struct CanvasPoint {
        int x, y;
        int32_t signature;  // index into signatures_
    };

    void GroupCanvasFeatures();
    void MatchFrameWindows(unsigned width, unsigned height);
    void ChooseByFullCount(unsigned width, unsigned height);
    void ProposeMotions(Canvas::Point origo);
    void DropRepeatedCandidates();
    void ScoreCandidates(Canvas::Point origo, unsigned width, unsigned height);
    void RankCandidates();

    const AlignSettings* settings_;
    FeatureCache cache_;
    FeatureExtractor extractor_;
    // Working memory of one call, kept so that frame after frame reuses it.
    std::vector<Feature> canvasFeatures_;
    std::vector<CanvasSignature> signatures_;
    SignatureTable<FrameCount> counts_;
    SignatureTable<uint32_t> allCounts_;
    std::vector<uint32_t> tallies_;        // MatchFrameWindows' counts, one run of entries per thread
    std::vector<int32_t> frameSignature_;  // per frame window position: index into signatures_, or -1
    std::vector<std::pair<int32_t, Point>> matches_;  // the chosen signatures' frame windows
    std::vector<Point> framePositions_;
    std::vector<uint32_t> filled_;
    std::vector<CanvasPoint> canvasPoints_;
    std::vector<Motion> candidates_;
    std::vector<uint32_t> slots_;  // DropRepeatedCandidates' hash table
    std::vector<unsigned> scores_;
    std::vector<uint32_t> order_;
    std::vector<Motion> ranked_;
};
