// The positional dithering methods and the error-diffusion kernels of
// --dithmethod. The numbers are the stored values and the order of the name
// tables.
#pragma once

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
