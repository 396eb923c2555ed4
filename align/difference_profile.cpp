#include "align/difference_profile.h"

#include <algorithm>
#include <cstdlib>

#include "align/signature.h"
#include "core/pixel_word.h"

namespace {

// Lossy when at most this share agrees exactly ...
constexpr double LossyExactAtMost = 0.85;
// ... while at least this share agrees within LossyNear,
constexpr double LossyNearAtLeast = 0.75;
constexpr unsigned LossyNear = 16;
// ... and the near agreement exceeds the exact one clearly.
constexpr double LossyGainAtLeast = 0.2;

// The check against the canvas asks nearly every compared pair of detail
// pixels to agree before it takes a motion at once, so the tolerance has to
// cover nearly all of the noise, not merely most of it.
constexpr double ToleranceQuantile = 0.99;
constexpr unsigned ToleranceFloor = 4;
// Where the best match is wrong (a cut to an unseen place) the measured
// spread is content, not noise. Beyond about 32 luma steps, unrelated busy
// pictures agree by chance on a quarter of their detail pairs, which the
// check would take for support.
constexpr unsigned ToleranceCeiling = 32;

// Compression noise averages out; a fade or a flash shifts every pixel alike.
// At most this share of the mean absolute difference may be drift.
constexpr double LossyDriftAtMost = 0.5;

}  // namespace

double DifferenceProfile::ShareWithin(unsigned difference) const {
    if (compared == 0) return 0.0;
    uint64_t n = 0;
    for (unsigned d = 0; d <= std::min(difference, Bins - 1); ++d) n += byLuma[d];
    return static_cast<double>(n) / compared;
}

unsigned DifferenceProfile::Quantile(double share) const {
    const double wanted = share * compared;
    uint64_t n = 0;
    for (unsigned d = 0; d < Bins; ++d) {
        n += byLuma[d];
        if (static_cast<double>(n) >= wanted) return d;
    }
    return Bins - 1;
}

DifferenceProfile ProfileDifferences(const uint32_t* frame, unsigned width, unsigned height,
                                     const uint32_t* reference, unsigned refWidth, unsigned refHeight, Motion shift,
                                     unsigned step) {
    DifferenceProfile p;
    if (step == 0) step = 1;
    // The frame rows and columns that land inside the reference.
    const long xBegin = std::max(0L, -static_cast<long>(shift.dx));
    const long xEnd = std::min(static_cast<long>(width), static_cast<long>(refWidth) - shift.dx);
    const long yBegin = std::max(0L, -static_cast<long>(shift.dy));
    const long yEnd = std::min(static_cast<long>(height), static_cast<long>(refHeight) - shift.dy);
    for (long y = yBegin; y < yEnd; y += step) {
        const uint32_t* in = frame + static_cast<size_t>(y) * width;
        const uint32_t* ref = reference + static_cast<size_t>(y + shift.dy) * refWidth + shift.dx;
        for (long x = xBegin; x < xEnd; x += step) {
            if (!IsOpaque(in[x]) || !IsOpaque(ref[x])) continue;
            const int d = static_cast<int>(Luma(in[x])) - static_cast<int>(Luma(ref[x]));
            ++p.byLuma[static_cast<unsigned>(std::abs(d))];
            p.lumaDrift += d;
            p.equal += in[x] == ref[x];
            ++p.compared;
        }
    }
    return p;
}

DifferenceProfile ProfileLumaDifferences(const LumaLevel& frame, const LumaLevel& reference, Motion shift,
                                         unsigned step) {
    DifferenceProfile p;
    if (step == 0) step = 1;
    const long xBegin = std::max(0L, -static_cast<long>(shift.dx));
    const long xEnd = std::min(static_cast<long>(frame.width), static_cast<long>(reference.width) - shift.dx);
    const long yBegin = std::max(0L, -static_cast<long>(shift.dy));
    const long yEnd = std::min(static_cast<long>(frame.height), static_cast<long>(reference.height) - shift.dy);
    for (long y = yBegin; y < yEnd; y += step) {
        const int16_t* in = frame.luma.data() + static_cast<size_t>(y) * frame.width;
        const int16_t* ref = reference.luma.data() + static_cast<size_t>(y + shift.dy) * reference.width + shift.dx;
        for (long x = xBegin; x < xEnd; x += step) {
            // NoLuma (-1), where a pixel is not opaque, is the only
            // negative value.
            const int a = in[x], b = ref[x];
            if ((a | b) < 0) continue;
            const int d = a - b;
            ++p.byLuma[static_cast<unsigned>(std::abs(d))];
            p.lumaDrift += d;
            ++p.compared;
        }
    }
    return p;
}

bool LooksLossy(const DifferenceProfile& profile) {
    if (profile.compared == 0) return false;
    const double exact = profile.ExactShare(), near = profile.ShareWithin(LossyNear);
    if (exact > LossyExactAtMost || near < LossyNearAtLeast || near - exact < LossyGainAtLeast) return false;
    uint64_t absolute = 0;
    for (unsigned d = 0; d < DifferenceProfile::Bins; ++d) absolute += uint64_t{d} * profile.byLuma[d];
    return static_cast<double>(profile.lumaDrift < 0 ? -profile.lumaDrift : profile.lumaDrift) <=
           LossyDriftAtMost * static_cast<double>(absolute);
}

unsigned NoiseTolerance(const DifferenceProfile& matching) {
    const unsigned spread = matching.Quantile(ToleranceQuantile);
    return std::clamp(spread + spread / 2 + 2, ToleranceFloor, ToleranceCeiling);
}
