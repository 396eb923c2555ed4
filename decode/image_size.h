// The size of a picture as its file's header announces it, read before any
// decoding, so the memory decoding will take can be known beforehand.
#pragma once

#include <cstdio>

struct DeclaredSize {
    unsigned long long width = 0, height = 0;
    // The image library keeps the picture as a byte per pixel (a GIF)
    // rather than four.
    bool palette = false;
};

// The size announced by the PNG header, the first GIF image or the JPEG
// frame header of `file` (read from its start); false for a file of none of
// these formats or a header cut short, which the decoder then judges.
bool ReadDeclaredSize(FILE* file, DeclaredSize& size);

// Whether the image library would go on to make a picture of that size from
// the file, rather than refuse it for reasons of its own (a size beyond its
// limits, too little data for the pixels announced), which then come out as
// the decoder's. Reads the whole file for a GIF; meant for the rare file
// announcing a picture too large for the memory.
bool DecoderWouldMake(FILE* file, const DeclaredSize& size);
