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

// A word that is, ignoring case, the full name or one of the short names of
// a method or kernel as the help lists them ("Jarvis-Judice-Ninke", "v1i",
// "s24a") names that one. Any other word names a method by the letters it
// contains, ignoring case, so that abbreviations of the help's own are
// understood too: the first row of the recognition table whose letter
// conditions the word meets decides (positional rows first).
DitherWord RecogniseDitherWord(const std::string& word);
