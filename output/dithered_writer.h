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
#include "dither/error_diffusion.h"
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

// Makes, with the team, the plans of every word of the `count` pictures
// (width x height each) that MakeDitheredImage would write from a plan,
// unless `plans` has them already. Where the images are dithered by position
// alone (no error diffusion, no transformation), each can then be made on a
// thread of its own, several at once: none adds a plan, so all only read the
// cache.
void PrepareDitherPlans(const uint32_t* const* pictures, unsigned count, unsigned width, unsigned height,
                        const DitherPalette& palette, const DitherSettings& settings, PlanCache& plans);

// The colour words that MakeDitheredImage's image of a width x height picture
// holds (without margins), made a few rows at a time, top to bottom, for
// output that never holds the whole picture. Ordered dithering and the
// transformation see each row's place in the whole picture, and error
// diffusion carries its errors from one call to the next, so the rows come
// out as they are in the image. Where the image marks its one transparent
// colour (a palette image with every entry in use), the words keep each
// entry's own alpha instead.
class DitheredRows {
public:
    // Everything given must outlive the object.
    DitheredRows(unsigned width, unsigned height, unsigned frameIndex, const DitherPalette& palette,
                 const DitherMatrices& matrices, const DitherSettings& settings, TransformCache* transform,
                 PlanCache& plans);

    // Picture rows top .. top + count - 1, `width` words each, into `out`;
    // calls must follow each other down the picture without a gap.
    void Make(const uint32_t* rows, unsigned top, unsigned count, uint32_t* out);

private:
    unsigned width_, height_, frameIndex_;
    const DitherPalette& palette_;
    const DitherMatrices& matrices_;
    const DitherSettings& settings_;
    TransformCache* transform_;
    PlanCache& plans_;
    ErrorBuffer errors_;
};
