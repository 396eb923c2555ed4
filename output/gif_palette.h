// Turning a truecolour picture into the palette image a GIF is encoded from.
// A picture of at most 256 colours keeps them exactly; a richer one is
// reduced by gd. Either way fully transparent pixels (alpha 127) become the
// GIF's transparent entry and no opaque pixel becomes transparent.
#pragma once

#include <cstdint>
#include <functional>

#include <gd.h>

// Takes ownership of `image` and returns the palette image to encode; the
// caller must use only the returned pointer afterwards (the input is either
// destroyed or converted in place and returned). GIF has no partial alpha, so
// pixels of alpha 1..126 are written as opaque pixels of their own RGB. A
// palette image is returned unchanged; a null image gives null. Should gd
// fail to convert, the truecolour image comes back as it is (gd's GIF encoder
// still accepts it).
gdImagePtr ToGifPaletteImage(gdImagePtr image);

// The rows of a picture as words, asked for once each from the top down; a
// returned row must stay readable until the next call.
using GifWordRows = std::function<const uint32_t*(int y)>;

// The palette image ToGifPaletteImage makes of a picture of at most 256
// colours, made straight from its rows so that no truecolour image is needed;
// null when the picture has more colours (or there is no memory for it).
gdImagePtr ExactGifPaletteImage(int width, int height, const GifWordRows& rows);
