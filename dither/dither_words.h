// How a word of --dithmethod names a positional method or an
// error-diffusion kernel.
#pragma once

#include <string>

#include "core/dither_method.h"

// What one comma-separated word of --dithmethod names.
struct DitherWord {
    enum Kind { Bad, Positional, Kernel } kind = Bad;
    DitherMethod method = DitherMethod::Vantor1Iterative;
    ErrorDiffusion kernel = ErrorDiffusion::None;
};

// A word names a method by the letters it contains, ignoring case, so that
// full names ("floyd-steinberg", "sierra-2-4a") and every short form ("fs",
// "s24a", "kv") are understood: the first row of the recognition table whose
// letter conditions the word meets decides (positional rows first).
DitherWord RecogniseDitherWord(const std::string& word);
