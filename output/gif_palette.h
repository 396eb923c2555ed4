// Turning a truecolour picture into the palette image a GIF is encoded from.
// A picture of at most 256 colours keeps them exactly; a richer one is
// reduced by gd. Either way fully transparent pixels (alpha 127) become the
// GIF's transparent entry and no opaque pixel becomes transparent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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

// The colours of a whole animation as GIF shows them, gathered picture by
// picture, so that every frame can be made with one palette: each frame of
// the animated file then uses the file's one colour table. Holds at most
// 255 colours and the holes, and keeps a transparent entry free even when
// the pictures have no holes (the frames store unchanged pixels as it).
class GifColourSet {
public:
    GifColourSet();
    ~GifColourSet();
    GifColourSet(const GifColourSet&) = delete;
    GifColourSet& operator=(const GifColourSet&) = delete;
    // Adds the colours of the rows of a picture (rows(y) for y < height, each
    // `width` words); false, and the set unusable, once there are too many.
    bool Add(int width, int height, const GifWordRows& rows);
    bool usable() const { return usable_; }

    // The palette image of a picture whose colours are all in the set, with
    // the set's palette in its fixed order and its transparent entry; null
    // when a colour is missing (or there is no memory for it).
    gdImagePtr Image(int width, int height, const GifWordRows& rows) const;

private:
    struct Table;
    std::unique_ptr<Table> table_;
    bool usable_ = true;
};
