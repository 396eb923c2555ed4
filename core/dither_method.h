// The positional dithering methods and the error-diffusion kernels of
// --dithmethod. The numbers are the stored values; dither/dither_methods.h
// holds their names, limits and kernels.
#pragma once

#include <cstddef>

enum class DitherMethod : int {
    Vantor1Iterative = 0,
    Vantor1 = 1,
    Vantor2 = 2,
    Vantor3 = 3,
};
constexpr size_t DitherMethodCount = static_cast<size_t>(DitherMethod::Vantor3) + 1;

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
constexpr size_t ErrorDiffusionCount = static_cast<size_t>(ErrorDiffusion::Atkinson) + 1;
