// The nearest palette colour of a word, for palettes whose every plan is one
// colour (error diffusion alone, --dithcount 1): the answer the search tree
// gives, found in a few integer comparisons. The RGB cube is cut into cells
// of 8x8x8 byte values; each cell keeps, made when first asked, the palette
// colours that can be nearest to some point in it. A query measures those
// alone; when two are equally near it asks the tree, whose walk decides ties.
// Only opaque words under the RGB difference go through the cells.
// Layer: dither/ uses palette/, color/ and core/.
#pragma once

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "dither/dither_palette.h"

// Whether every mixing plan of the palette under these settings is a single
// palette colour, the only member of the nearest candidate: a one-entry plan
// (Vantor1, Vantor1Iterative and Vantor3 with a --dithcount of 1, or Vantor1
// when every candidate is one colour) searched through the tree under RGB.
bool PlansAreNearestColours(const DitherPalette& palette, const DitherSettings& settings);

class NearestColour {
public:
    // `palette` must outlive this and satisfy PlansAreNearestColours.
    explicit NearestColour(const DitherPalette& palette);

    // The palette index that MakeMixingPlan's one entry would be for the
    // opaque or transparent word. Not for several threads at once.
    uint32_t PaletteIndexOf(uint32_t word);

private:
    struct Point {
        int r, g, b;
        int alpha2;       // the squared alpha byte: the query is opaque
        uint32_t colour;  // palette index
    };
    void MakeCell(uint32_t cell);
    uint32_t FromTree(uint32_t word) const;

    const DitherPalette& palette_;
    std::vector<Point> points_;       // one per candidate, in candidate order
    std::vector<uint32_t> cellStart_;  // into members_; kUnmade until first asked
    std::vector<uint32_t> cellEnd_;
    std::vector<uint32_t> members_;   // positions in points_, cell after cell
    static constexpr uint32_t kUnmade = 0xFFFFFFFFu;
};
