// The one decoding sequence for image files: gd's readers tried in a given
// order on an open file, whatever the file's name says.
// Layer: core/, the bottom; includes nothing of the program above it.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>

#include <gd.h>

struct GdImageDeleter {
    void operator()(gdImagePtr image) const { if (image) gdImageDestroy(image); }
};
using GdImage = std::unique_ptr<gdImage, GdImageDeleter>;

enum class ImageReader { Png, Gif, Jpeg, Wbmp };

// Tries each reader in turn, rewinding the file before every attempt (a
// reader may stop anywhere in it). Null when no reader accepts the file.
GdImage DecodeImageFile(FILE* file, std::initializer_list<ImageReader> readers);

// From now on gd's readers keep quiet about why a file is not theirs: where
// trying the next format is the normal path, the caller reports a file no
// reader takes in the program's own words. Affects the whole process.
void SilenceImageReaders();
