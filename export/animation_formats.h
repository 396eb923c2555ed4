// The formats that hold a whole animation in one file, each with the
// encoder of such a file. A new animated format is one more row.
#pragma once

#include "core/file_format.h"
#include "export/animation_sink.h"

// The encoder of an animated file of `format`; null for a format that has
// no animations (PNG: Debian's libpng cannot write animated PNG).
AnimationEncoderFactory AnimationEncoderOf(FileFormat format);
