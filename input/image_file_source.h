// A still image file (PNG, JPEG, a GIF of one image) as a source of one
// frame, decoded by the image library as it always was.
#pragma once

#include <cstdio>

#include "decode/file_signature.h"
#include "input/frame_source.h"

class ImageFileSource : public FrameSource {
public:
    // Takes over the open file; `kind` is what its signature says.
    ImageFileSource(FILE* file, FileKind kind) : file_(file), kind_(kind) {}
    ~ImageFileSource() override;
    ImageFileSource(const ImageFileSource&) = delete;
    ImageFileSource& operator=(const ImageFileSource&) = delete;

    bool Next(Frame& frame) override;
    bool StillImage() const override { return true; }

private:
    FILE* file_;
    FileKind kind_;
};
