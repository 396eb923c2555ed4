// The dithered image writer: every pixel of a canvas picture becomes a
// colour of the dither palette, chosen from its colour's mixing plan by the
// pixel's threshold value, optionally corrected by error diffusion first.
// Up to 256 colours give a palette image, more a truecolour image.
#pragma once

#include <cstdint>

#include <gd.h>

#include "core/settings.h"
#include "dither/bayer.h"
#include "dither/dither_palette.h"
#include "output/plan_cache.h"
#include "output/transform_cache.h"

// The image of the picture with the --padding margins of `output`, or null when the
// margins make it too large. Applies the colour transformation of
// `transform` when it is active (null: none). Plans come from, and go into,
// `plans`, which must only ever have served builds of this palette or be
// emptied in between.
// In a palette image with a free entry, fully transparent pixels take an
// extra transparent entry (and only they are transparent); with all 256
// entries in use, the index of the last pixel with any transparency is
// marked transparent. A truecolour image (more than 256 colours) writes them
// fully transparent as they are. Margins are opaque black, as on a
// truecolour picture (in a palette image: see MarginEntry). An empty palette
// (nothing counted: the pictures are all uncovered) gives a transparent image.
gdImagePtr MakeDitheredImage(const uint32_t* picture, unsigned frameIndex, unsigned width, unsigned height,
                             const DitherPalette& palette, const DitherMatrices& matrices,
                             const DitherSettings& settings, const OutputSettings& output,
                             TransformCache* transform, PlanCache& plans);
