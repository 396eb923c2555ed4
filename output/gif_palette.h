// Turning a truecolour picture into a palette image for GIF output.
#pragma once

#include <gd.h>

// Returns a palette image of the picture ready for gdImageGifPtr; the
// truecolour input is consumed.
gdImagePtr ToGifPaletteImage(gdImagePtr truecolor);
