// The mix candidates of a dither palette: every palette colour alone, and
// every combination of palette colours close enough in brightness (the
// --dithcombine contrast) up to the combination limit, enumerated depth
// first from the darkest colour. Positional dithering looks up the candidate
// nearest to a colour and renders the colour as that candidate's members.
#pragma once

#include "dither/dither_palette.h"

// The limits that apply to one palette, after the automatic values.
struct MixLimits {
    unsigned threshold;         // largest luma difference between two members
    unsigned combinationLimit;  // largest member count
    unsigned changesLimit;      // repeats allowed in one mix (with allowsame)
};

// The combination and changes limits that the settings give, automatic
// values (0) replaced by the method's defaults.
MixLimits EffectiveMixLimits(const DitherSettings& settings);

// Whether BuildMixCandidates would make at most `most` mix candidates of
// `palette` (described for `comparer`), found without making any: first
// from a bound on their number, then, when that is too high, by counting
// them one by one up to `most`. `counted` gets the bound or the count; when
// false, a number beyond `most` that the candidates reach at least.
bool MixCandidatesFit(const std::vector<ColorInfo>& palette, const ColorComparer& comparer,
                      const DitherSettings& settings, double most, double& counted);

// Fills palette.mixCandidates (and, for the searches that use it, the tree)
// from palette.palette, printing the listings the verbosity asks for on the
// standard output.
void BuildMixCandidates(DitherPalette& palette, const DitherSettings& settings);
