/*
 * Answers nearest-colour queries under RGB from short lists of points, each list built when a
 * query first lands in its cell of the colour cube. The constructor turns the candidates into
 * integer points; PaletteIndexOf works out the cell, has MakeCell fill it if needed, and measures
 * the listed points. Words that are not opaque, and ties, go to FromTree instead.
 * PlansAreNearestColours has to hold beforehand, since the points and FromTree read only the first
 * member of a candidate.
 */
#include "dither/nearest_colour.h"

#include <algorithm>

#include "color/color_info.h"
#include "core/pixel_word.h"
#include "dither/nearest_candidate.h"

bool PlansAreNearestColours(const DitherPalette& palette, const DitherSettings& settings) {
    if (palette.mixCandidates.empty() || palette.tree.empty() || palette.comparer.method != DeltaEMethod::RGB)
        return false;
    const bool oneEntry = std::max(settings.DithCount, 1u) == 1;
    switch (settings.DitherMethod) {
    case DitherMethod::Vantor1: break;
    case DitherMethod::Vantor1Iterative:
    case DitherMethod::Vantor3:
        if (!oneEntry) return false;
        break;
    default: return false;
    }
    for (const MixCandidate& c : palette.mixCandidates)
        if (c.members.size() != 1) return false;
    return true;
}

NearestColour::NearestColour(const DitherPalette& palette)
    : palette_(palette), cellStart_(32 * 32 * 32, kUnmade), cellEnd_(32 * 32 * 32, 0) {
    points_.reserve(palette.mixCandidates.size());
    for (const MixCandidate& c : palette.mixCandidates) {
        const uint32_t w = c.colour.word;
        const int alpha = static_cast<int>(w >> 24);
        points_.push_back({static_cast<int>(RedOf(w)), static_cast<int>(GreenOf(w)), static_cast<int>(BlueOf(w)),
                           alpha * alpha, c.members[0]});
    }
}

namespace {

// Squared distances from a value to the nearest and farthest ends of [lo, lo + 7].
int Near2(int v, int lo) {
    // For the range 16..23, a value of 10 is 6 away at the nearest, giving 36 here, and 13 at the
    // farthest, giving 169 in Far2. A value inside the range gives 0 here.
    const int d = v < lo ? lo - v : v > lo + 7 ? v - lo - 7 : 0;
    return d * d;
}
int Far2(int v, int lo) {
    const int d = std::max(v - lo, lo + 7 - v);
    return d * d;
}

}  // namespace

// A colour belongs to the cell when its nearest distance to the cell is no
// more than the smallest farthest distance of any colour: every point of the
// cell has some colour that near, so the others can never be nearest.
void NearestColour::MakeCell(uint32_t cell) {
    const int r0 = static_cast<int>(cell >> 10) * 8, g0 = static_cast<int>((cell >> 5) & 31) * 8,
              b0 = static_cast<int>(cell & 31) * 8;
    int bound = -1;
    for (const Point& p : points_) {
        const int far = Far2(p.r, r0) + Far2(p.g, g0) + Far2(p.b, b0) + p.alpha2;
        if (bound < 0 || far < bound) bound = far;
    }
    // Cells are kept as positions because the shared vector may move as it grows. No list comes
    // out empty: the point that set the bound is no farther at its nearest than at its farthest,
    // so it passes the test below.
    cellStart_[cell] = static_cast<uint32_t>(members_.size());
    for (size_t i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        if (Near2(p.r, r0) + Near2(p.g, g0) + Near2(p.b, b0) + p.alpha2 <= bound)
            members_.push_back(static_cast<uint32_t>(i));
    }
    cellEnd_[cell] = static_cast<uint32_t>(members_.size());
}

uint32_t NearestColour::FromTree(uint32_t word) const {
    const ColorInfo target = MakeColorInfo(word, palette_.comparer);
    return palette_.mixCandidates[FindNearestCandidate(target, palette_).index].members[0];
}

uint32_t NearestColour::PaletteIndexOf(uint32_t word) {
    if (AlphaOf(word) != 0) return FromTree(word);
    const int r = static_cast<int>(RedOf(word)), g = static_cast<int>(GreenOf(word)),
              b = static_cast<int>(BlueOf(word));
    // The five high bits of each channel: red 200, green 100 and blue 50 give 25, 12 and 6, so
    // cell 25990, which MakeCell turns back into the corner 200, 96, 48.
    const uint32_t cell = static_cast<uint32_t>(r >> 3) << 10 | static_cast<uint32_t>(g >> 3) << 5 |
                          static_cast<uint32_t>(b >> 3);
    if (cellStart_[cell] == kUnmade) MakeCell(cell);
    int best = -1;
    uint32_t bestColour = 0;
    bool tie = false;
    for (uint32_t k = cellStart_[cell]; k < cellEnd_[cell]; ++k) {
        const Point& p = points_[members_[k]];
        const int dr = r - p.r, dg = g - p.g, db = b - p.b;
        const int d = dr * dr + dg * dg + db * db + p.alpha2;
        if (best < 0 || d < best) {
            best = d;
            bestColour = p.colour;
            // A strictly nearer point cancels a tie among farther ones.
            tie = false;
        } else if (d == best) {
            tie = true;
        }
    }
    return tie ? FromTree(word) : bestColour;
}
