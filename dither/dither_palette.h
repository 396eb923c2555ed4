// The palette prepared for dithering: the palette colours, the mix
// candidates (small multisets of palette colours whose average is known in
// advance) and the search tree over the candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "color/color_info.h"
#include "core/settings.h"
#include "dither/candidate_grid.h"
#include "dither/kd_tree.h"
#include "dither/vantor2_search.h"

struct MixCandidate {
    std::vector<unsigned> members;  // palette indices in non-decreasing luma order; may repeat
    ColorInfo colour;               // channels: the members' averages; the rest from the rounded word
};

struct DitherPalette {
    std::vector<ColorInfo> palette;  // the palette index of a colour is its position here
    std::vector<MixCandidate> mixCandidates;
    KDTree<unsigned, 4> tree;        // over the candidates; built only for the Euclidean searches
    std::shared_ptr<const CandidateGrid> grid;  // beside the tree under RGB: opaque colours without a walk
    std::shared_ptr<const Vantor2Index> vantor2;  // Vantor2 under RGB with gamma 1: steps without a scan
    ColorComparer comparer;          // the comparison the colours were described for
    unsigned generation = 0;         // differs between any two builds, for caches of plans
};

// The palette of at most `limit` colours from a histogram (word -> count):
// the `limit` most used colours, most used first (equal counts in ascending
// word order), or, when all fit, every colour in ascending word order. Then
// the mix candidates and the search tree are built.
// The palette colours of BuildDitherPalette alone, in palette order.
std::vector<ColorInfo> DitherPaletteColours(const std::map<uint32_t, uint32_t>& histogram, size_t limit,
                                            const ColorComparer& comparer);

// What each mix candidate takes while BuildDitherPalette makes them, with
// its share of the search tree and of the list's growth (measured at about
// 230 bytes for candidates of up to six members).
constexpr double BytesPerMixCandidate = 240;

DitherPalette BuildDitherPalette(const std::map<uint32_t, uint32_t>& histogram, size_t limit,
                                 const DitherSettings& settings, const ColorComparer& comparer);
