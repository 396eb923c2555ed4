/*
 * Finds the mix candidate nearest to a colour. RGB comparison tries the grid first and falls back
 * on the k-d tree, other methods with a search tree go straight to it, and the rest measure every
 * candidate. BuildMixCandidates must have run for the same comparison method, since the tree's
 * points are in that method's coordinates.
 */
#include "dither/nearest_candidate.h"

#include "color/delta_e.h"

KDTree<unsigned, 4>::Point TreePoint(const ColorInfo& colour, DeltaEMethod method) {
    const double alpha = static_cast<double>(colour.word >> 24);
    if (method == DeltaEMethod::CIE76 || method == DeltaEMethod::OkLab) return {colour.L, colour.aStar, colour.bStar, alpha};
    return {static_cast<double>((colour.word >> 16) & 0xFF), static_cast<double>((colour.word >> 8) & 0xFF),
            static_cast<double>(colour.word & 0xFF), alpha};
}

NearestCandidate ScanNearestCandidate(const ColorInfo& target, const DitherPalette& palette) {
    NearestCandidate best{0, -1};
    const ColorComparer comparer = palette.comparer;
    const std::vector<MixCandidate>& candidates = palette.mixCandidates;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const double d = ColorCompare(target, candidates[i].colour, comparer);
        // The first candidate is taken at any distance, so -1 comes back only when there are none;
        // ties keep the lower index.
        if (i == 0 || d < best.distance) best = {static_cast<unsigned>(i), d};
    }
    return best;
}

NearestCandidate FindNearestCandidateRGB(uint32_t word, const DitherPalette& palette) {
    NearestCandidate found;
    if (palette.grid && (word >> 24) == 0 && palette.grid->Nearest(word, found.index, found.distance)) return found;
    // Only the word is set, as an RGB tree point reads nothing else.
    ColorInfo target;
    target.word = word;
    const auto walked = palette.tree.Nearest(TreePoint(target, DeltaEMethod::RGB));
    return {walked.value ? *walked.value : 0u, walked.distance};
}

NearestCandidate FindNearestCandidate(const ColorInfo& target, const DitherPalette& palette) {
    if (palette.comparer.method == DeltaEMethod::RGB) return FindNearestCandidateRGB(target.word, palette);
    if (!UsesSearchTree(palette.comparer.method)) return ScanNearestCandidate(target, palette);
    const auto found = palette.tree.Nearest(TreePoint(target, palette.comparer.method));
    // An empty tree gives index 0 at distance 1e99.
    return {found.value ? *found.value : 0u, found.distance};
}
