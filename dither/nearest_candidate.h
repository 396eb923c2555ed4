// Finding the mix candidate nearest to a colour: through the search tree for
// the Euclidean colour differences (RGB, CIE76 and OkLab), whose distance is
// exactly the tree's squared distance, and by comparing with every
// candidate for the others.
#pragma once

#include "dither/dither_palette.h"

struct NearestCandidate {
    unsigned index;   // into mixCandidates; 0 when there are none
    double distance;  // squared distance; 1e99 (tree) or -1 (scan) when there are none
};

// Whether candidates are searched through the tree under this method.
inline bool UsesSearchTree(DeltaEMethod method) {
    return method == DeltaEMethod::RGB || method == DeltaEMethod::CIE76 || method == DeltaEMethod::OkLab;
}

// The tree coordinates of a colour: the red, green and blue bytes (RGB) or
// L*, a*, b* (CIE76; the scaled OkLab values for OkLab), and the alpha byte, all unscaled, so that the squared
// distance is the colour difference itself.
KDTree<unsigned, 4>::Point TreePoint(const ColorInfo& colour, DeltaEMethod method);

// The nearest candidate under the palette's comparison. Of equal distances
// the scan keeps the lowest index; the tree the first one its walk finds.
// Under RGB an opaque colour goes through the palette's grid first, which
// answers exactly when one candidate is nearest and leaves ties to the tree.
NearestCandidate FindNearestCandidate(const ColorInfo& target, const DitherPalette& palette);

// The same under RGB, where the word is all that the search reads.
NearestCandidate FindNearestCandidateRGB(uint32_t word, const DitherPalette& palette);

// The scan alone, whatever the method: the first candidate of smallest
// ColorCompare(target, candidate).
NearestCandidate ScanNearestCandidate(const ColorInfo& target, const DitherPalette& palette);
