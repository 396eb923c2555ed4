// The one decoding sequence for image files: gd's readers tried in a given
// order on an open file, whatever the file's name says. A file that starts
// like one of the formats but is truncated, corrupt or announces far more
// pixels than it holds is refused rather than decoded into a picture partly
// made up.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

#include <gd.h>

struct GdImageDeleter {
    void operator()(gdImagePtr image) const { if (image) gdImageDestroy(image); }
};
using GdImage = std::unique_ptr<gdImage, GdImageDeleter>;

enum class ImageReader { Png, Gif, Jpeg, Wbmp };

// Why DecodeImageFile returned nothing for a file that starts like one of
// the formats it was asked to read.
struct DecodeFailure {
    // The format and the decoder's reason, for a truncated, corrupt or
    // oversized file: "JPEG file (Premature end of JPEG file)".
    std::string damage;
    // The decoder could not get memory for the picture.
    bool outOfMemory = false;
};

// JPEG stores an approximation of the picture: colours that were equal on
// the screen may come back slightly different, frame after frame.
constexpr bool IsLossy(ImageReader reader) { return reader == ImageReader::Jpeg; }

// Tries each reader in turn, rewinding the file before every attempt (a
// reader may stop anywhere in it). Null when no reader accepts the file;
// then `failure`, when given, tells why for a damaged file of one of the
// formats and stays empty for a file of none of them. Otherwise `used`,
// when given, tells which reader took the file.
GdImage DecodeImageFile(FILE* file, std::initializer_list<ImageReader> readers, DecodeFailure* failure = nullptr,
                        ImageReader* used = nullptr);

// From now on gd's own messages are kept from the error stream: where trying
// the next format is the normal path, the caller reports a file no reader
// takes in the program's own words. Until then they show as gd prints them.
// Affects the whole process.
void SilenceImageReaders();
