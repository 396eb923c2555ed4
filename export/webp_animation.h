// Lossless animated WebP through libwebp's animation encoder: every frame
// holds the pixels the numbered PNG of the same picture holds. The encoder
// keeps only the encoded frames and the previous picture; it stores what
// changed, and a frame equal to the one before lengthens it. The animation
// loops forever.
#pragma once

#include <memory>
#include <string>

#include "export/animation_sink.h"

std::unique_ptr<AnimationEncoder> MakeWebpAnimation(const std::string& fileName, unsigned delay);
