// A still image file (PNG, JPEG, a GIF of one image) as a source of one
// frame, decoded by the image library as it always was.
#pragma once

#include <cstdio>

#include "decode/file_signature.h"
#include "input/frame_source.h"

class ImageFileSource : public FrameSource {
public:
    // Takes over the open file; `kind` is what its signature says. A file
    // whose header announces a picture that decoding (the image and the
    // frame, 8 bytes per pixel) and placing (`placedBytesPerPixel`) could
    // not fit into AvailableMemory() is not decoded but ends TooLarge.
    ImageFileSource(FILE* file, FileKind kind, unsigned placedBytesPerPixel = 0)
        : file_(file), kind_(kind), placedBytesPerPixel_(placedBytesPerPixel) {}
    ~ImageFileSource() override;
    ImageFileSource(const ImageFileSource&) = delete;
    ImageFileSource& operator=(const ImageFileSource&) = delete;

    bool Next(Frame& frame) override;
    bool StillImage() const override { return true; }

private:
    bool FitsInMemory();

    FILE* file_;
    FileKind kind_;
    unsigned placedBytesPerPixel_;
};
