// Telling a complete GIF from a truncated or corrupt one.
//
// The image library's GIF reader stops quietly where the data ends or goes
// wrong and returns what it decoded so far, the rest of the picture filled
// with colour 0. This walks the file's block structure up to the first
// image (the one the reader takes) and runs its compressed data through the
// LZW code sequence, counting pixels without storing them.
#pragma once

#include <cstdio>
#include <string>

// True when the first image of the GIF in `file` (read from its start) has
// all its pixels; otherwise false with a short reason in `problem`.
bool GifImageIsComplete(FILE* file, std::string& problem);

// The number of images the GIF in `file` (read from its start) holds, found
// by walking its blocks without decoding them; counting stops at `enough`.
// An image cut off by the end of the file counts.
unsigned GifImageCount(FILE* file, unsigned enough);
