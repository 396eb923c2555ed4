// Where the pictures of a method go: numbered files, one animated file, or
// any other kind of file a new sink writes. The exporter renders the
// pictures of a method in frame order and hands each one over; the sink asks
// the exporter for the image of a picture only when it needs one, so that a
// picture it stores as a link, say, is never turned into an image.
#pragma once

#include <cstdint>
#include <vector>

#include <gd.h>

#include "export/output_plan.h"

// Makes the image of a picture as the method's files hold it: truecolour,
// dithered through the method's palette, or reduced for GIF.
class ImageMaker {
public:
    virtual ~ImageMaker() = default;
    // Whether the images are truecolour (four bytes a pixel) rather than
    // palette images (one byte).
    virtual bool MakesTrueColour() const = 0;
    // The image of the picture of frame `frameIndex`, with the margins; null
    // when it cannot be made. The caller owns it. `ownColours`, when given,
    // tells whether it is a palette image of exactly the picture's colours in
    // the order they appear in it (not reduced, dithered or transformed).
    virtual gdImagePtr Make(const uint32_t* picture, unsigned frameIndex, bool* ownColours = nullptr) = 0;
};

// One method's pictures, as the sink is told before the first of them.
struct PictureRun {
    const MethodOutput* output = nullptr;
    unsigned pictures = 0;             // how many follow
    unsigned width = 0, height = 0;    // of every picture, without the margins
    bool equalPicturesEqualImages = false;  // no temporal dithering nor colour transformation
};

class PictureSink {
public:
    virtual ~PictureSink() = default;
    virtual void Begin(const PictureRun& run) = 0;
    // Picture `frameIndex` of the run; the sink may keep its words (it may
    // move them out of `picture`).
    virtual void Add(std::vector<uint32_t>& picture, unsigned frameIndex, ImageMaker& images) = 0;
    // After the last picture of the run: returns once everything is written
    // or reported.
    virtual void End() = 0;
    // Files that could not be written so far; each has been reported.
    virtual unsigned failures() const = 0;
};
