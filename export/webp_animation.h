// Lossless animated WebP: every frame holds the pixels the numbered PNG of
// the same picture holds. Each frame after the first is the rectangle that
// changed (from even offsets, as WebP places frames), its unchanged pixels
// fully transparent (short opaque gaps between changed pixels keep their
// colour) and blended over the canvas; a frame that turns a pixel
// transparent replaces its rectangle instead. Frames are encoded with
// libwebp as they come (a blended frame of few colours twice, the smaller
// kept; frames of many colours at a higher quality) and put together by its
// muxer, which keeps only the encoded frames; besides them the encoder holds
// the picture on the canvas and the new one. A frame equal to the one
// before lengthens it. The animation loops forever; a single picture
// becomes a still file.
#pragma once

#include <memory>
#include <string>

#include "export/animation_sink.h"

std::unique_ptr<AnimationEncoder> MakeWebpAnimation(const std::string& fileName, unsigned delay);
