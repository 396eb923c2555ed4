// Mixing plans: for one colour, the list of palette indices whose average
// looks like it. A pixel takes the plan entry its threshold value selects, so
// a plan with k entries of A among L gives A to the lowest k/L of the
// threshold range. Four ways of making plans (the Vantor methods).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "dither/dither_palette.h"

// Indices are 32-bit so that palettes beyond 65536 colours cannot wrap.
using MixingPlan = std::vector<uint32_t>;

// Each index `count` times, brightest palette colour first (equal lumas:
// higher index first).
MixingPlan PlanFromCounts(const std::map<unsigned, unsigned>& counts, const DitherPalette& palette);

// The plan for `target` under the settings' method:
// - Vantor1: the nearest candidate's members, darkest first;
// - Vantor1Iterative: nearest candidates, each chosen for the target plus the
//   error of those before it (times --ditherror), until DithCount entries;
// - Vantor2: repeatedly the candidate and power-of-two multiplier whose
//   addition brings the plan's average nearest the target, up to DithCount;
// - Vantor3: the nearest candidate's members sharing DithCount entries.
// Safe to call from several threads at once.
MixingPlan MakeMixingPlan(const ColorInfo& target, const DitherPalette& palette, const DitherSettings& settings);

// Whether every plan of the palette under these settings is one palette
// colour, the only member of the candidate nearest to the colour's word
// under RGB: a one-entry plan (Vantor1Iterative and Vantor3 with a
// --dithcount of 1, or Vantor1) where every candidate is a single colour.
// Such plans need no storing: FindNearestCandidateRGB answers them.
bool PlansAreNearestColours(const DitherPalette& palette, const DitherSettings& settings);
