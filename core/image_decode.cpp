/*
 * Decodes an open image file by trying gd's readers in the caller's order; the first image
 * obtained ends the search and passes to the returned GdImage, which destroys it.
 */
#include "core/image_decode.h"

#include <cstdarg>

namespace {

gdImagePtr Read(ImageReader reader, FILE* file) {
    switch (reader) {
    case ImageReader::Png: return gdImageCreateFromPng(file);
    case ImageReader::Gif: return gdImageCreateFromGif(file);
    case ImageReader::Jpeg: return gdImageCreateFromJpeg(file);
    case ImageReader::Wbmp: return gdImageCreateFromWBMP(file);
    }
    return nullptr;
}

// Drops the message, so a failed attempt prints nothing through gd's error hook.
void QuietImageLibrary(int, const char*, va_list) {}

}  // namespace

GdImage DecodeImageFile(FILE* file, std::initializer_list<ImageReader> readers) {
    for (ImageReader reader : readers) {
        std::rewind(file);
        if (gdImagePtr image = Read(reader, file)) return GdImage(image);
    }
    return nullptr;
}

void SilenceImageReaders() { gdSetErrorMethod(QuietImageLibrary); }
