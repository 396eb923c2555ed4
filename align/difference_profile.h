// How a frame differs from a reference picture under one motion, and what
// that says about the frame: lossless frames agree exactly wherever the
// scene did not change, lossy ones (JPEG, frames from video) agree almost
// nowhere exactly but nearly everywhere within a small difference. The
// spread of those small differences is the noise a tolerant comparison has
// to allow for.
//
// Differences are taken in luma: compression keeps brightness far better
// than colour (JPEG usually halves the colour resolution and quantises it
// harder), so a luma tolerance that covers the noise still tells a motion
// one pixel off from the right one, where a tolerance on the colour
// channels wide enough for the noise does not.
#pragma once

#include <array>
#include <cstdint>

#include "align/luma_pyramid.h"
#include "core/motion.h"

struct DifferenceProfile {
    static constexpr unsigned Bins = 256;
    uint32_t compared = 0;                 // pixel pairs, both opaque
    uint32_t equal = 0;                    // ... of the very same colour
    std::array<uint32_t, Bins> byLuma{};   // ... by their luma difference
    int64_t lumaDrift = 0;                 // sum of the signed luma differences, frame minus reference

    double ExactShare() const { return compared == 0 ? 0.0 : static_cast<double>(equal) / compared; }
    // The share of compared pairs whose luma differs by at most
    // `difference`; 0 when nothing was compared.
    double ShareWithin(unsigned difference) const;
    // The smallest difference that `share` of the pairs stay within.
    unsigned Quantile(double share) const;
};

// Compares frame pixel (x, y) with reference pixel (x + shift.dx,
// y + shift.dy) wherever both are opaque, on every `step`-th row and column.
DifferenceProfile ProfileDifferences(const uint32_t* frame, unsigned width, unsigned height,
                                     const uint32_t* reference, unsigned refWidth, unsigned refHeight, Motion shift,
                                     unsigned step = 1);

// The same from the pictures' luma (LumaPyramid's level 0), where no colour
// is at hand: `equal` stays 0, everything else is as ProfileDifferences
// counts it. Reads two bytes a pixel and converts nothing, so it costs a
// fraction of the colour comparison.
DifferenceProfile ProfileLumaDifferences(const LumaLevel& frame, const LumaLevel& reference, Motion shift,
                                         unsigned step = 1);

// Poor exact agreement while nearly everything agrees within a small
// difference: the frame went through lossy compression (or the reference
// did). A frame that merely shows something else in places (sprites, a
// scene change) differs by large amounts there and is not taken for lossy;
// nor is a fade, whose small differences all go one way, where the noise
// of compression goes either way.
bool LooksLossy(const DifferenceProfile& profile);

// The luma difference up to which a lossy frame's pixels are taken to
// agree with the canvas: a margin above what nearly all
// pairs of a matching profile stay within, never below a floor that covers
// rounding alone.
unsigned NoiseTolerance(const DifferenceProfile& matching);
