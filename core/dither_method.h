// The positional dithering methods and the error-diffusion kernels of
// --dithmethod: their names for messages, reports and help, and how a word of
// the command line names one of them. The numbers are the stored values.
// Layer: core/, the bottom; includes nothing of the program above it.
#pragma once

#include <string>

enum class DitherMethod : int {
    Vantor1Iterative = 0,
    Vantor1 = 1,
    Vantor2 = 2,
    Vantor3 = 3,
};

enum class ErrorDiffusion : int {
    None = 0,
    FloydSteinberg = 1,
    JarvisJudiceNinke = 2,
    Stucki = 3,
    Burkes = 4,
    Sierra3 = 5,
    Sierra2 = 6,
    Sierra2_4A = 7,
    StevensonArce = 8,
    Atkinson = 9,
};

// One method or kernel as the manual lists it: full name, the short names
// the help suggests, whether it suits animation, and the longer description
// the settings report prints.
struct DitherMethodRow {
    DitherMethod value;
    const char* name;
    const char* shortNames;
    const char* animation;
    const char* reportName;
};
struct ErrorDiffusionRow {
    ErrorDiffusion value;
    const char* name;
    const char* shortNames;
    const char* animation;
};

// In the manual's order (Vantor1Iterative after the other three).
extern const DitherMethodRow DitherMethodTable[4];
// In value order; None has no manual row (empty short names).
extern const ErrorDiffusionRow ErrorDiffusionTable[10];

const char* DitherMethodName(DitherMethod method);          // "Vantor1" ...
const char* DitherMethodReportName(DitherMethod method);    // "Vantor1 ordered dithering (single-shot)" ...
const char* ErrorDiffusionName(ErrorDiffusion kernel);      // "None", "Floyd-Steinberg" ...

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
