// The truecolour and GIF image writers, the GIF/PNG decision and the writing of files
// (GIF through gd, PNG through our own encoder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gd.h>

#include "core/file_format.h"
#include "core/settings.h"
#include "output/gif_palette.h"
#include "output/transform_cache.h"

// A truecolour gd image of the picture with the --padding margins of
// `output`; NoPixel becomes fully transparent. Applies the colour
// transformation of `transform` when it is active (null: none).
gdImagePtr MakeTrueColorImage(const uint32_t* picture, unsigned frameIndex, unsigned width,
                              unsigned height, const OutputSettings& output, TransformCache* transform);

// The palette image a GIF of the picture is encoded from, as
// ToGifPaletteImage makes it of MakeTrueColorImage's image. A picture of at
// most 256 colours without a transformation is read straight into the palette
// image, without the truecolour image four times its size. `ownColours`,
// when given, tells whether the image was made so: its table is then exactly
// the picture's colours in the order they first appear, row by row.
gdImagePtr MakeGifImage(const uint32_t* picture, unsigned frameIndex, unsigned width, unsigned height,
                        const OutputSettings& output, TransformCache* transform, bool* ownColours = nullptr);

// The colour words MakeTrueColorImage's image of a width x height picture
// holds (without margins) at picture rows top .. top + count - 1, which
// `rows` holds, `width` words each; for output that never holds the whole
// picture. Pixels without a colour stay NoPixel.
void TrueColourRows(const uint32_t* rows, unsigned frameIndex, unsigned width, unsigned height, unsigned top,
                    unsigned count, TransformCache* cache, uint32_t* out);

// GIF when --gif is always, or auto and the output is an animation.
bool UseGifFormat(GifMode mode, bool animated);

// Encodes the image as a file of `format` into `out` and destroys it. False
// (and nothing printed) when there is no image or it cannot be encoded.
bool EncodeImageFile(gdImagePtr image, FileFormat format, std::vector<unsigned char>& out);

// Writes what EncodeImageFile made of an image, completely or not at all;
// `made` tells whether there was an image, `encoded` what EncodeImageFile
// returned. Failures are reported as WriteImageFile reports them.
bool WriteEncodedFile(bool made, bool encoded, const std::vector<unsigned char>& file, const std::string& fileName);

// Encodes, destroys the image and writes the file completely or not at all.
// Failures are reported naming fileName (the perror form for the system's
// errors) and give false; a null image (the writer could not make one) is
// such a failure.
bool WriteImageFile(gdImagePtr image, FileFormat format, const std::string& fileName);
