// The quick aligner: compares a frame with a reference picture of the same
// scene by trying every motion of a +-37 pixel window on a sparse random
// sample of the frame's pixels, and says whether the best answer is
// trustworthy.
#pragma once

#include <cstdint>

#include "core/motion.h"
#include "core/settings.h"

constexpr int AlignerReach = 37;                         // largest |dx|, |dy| tried
constexpr int AlignerSide = 2 * AlignerReach + 1;        // 75 candidates per row
constexpr int AlignerCandidates = AlignerSide * AlignerSide;

struct AlignerResult {
    Motion motion;
    bool uncertain = false;
};

// Candidate (dx, dy) says that input pixel (x, y) shows what reference pixel
// (x + dx, y + dy) shows. Reads RefScale, MotionVectorRange and Verbosity;
// at verbosity 3 prints the score report on the standard error.
//
// `hint` is a motion that is likely to win (the last frame's, say): it is
// scored first so that hopeless candidates can be abandoned early. It
// changes how much work is done, never the result.
AlignerResult ImageAligner(const AlignSettings& settings, const uint32_t* reference, unsigned refW, unsigned refH,
                           const uint32_t* input, unsigned inW, unsigned inH, Motion hint = {});
