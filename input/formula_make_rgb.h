// make_rgb, the function every colour transformation formula ends with:
// packs three channel values into a colour word, pulling values outside
// 0..255 back into range at constant luma.
#pragma once

// The packed colour 0..16777215 as a number. NaN arguments give black.
double MakeRgb(double r, double g, double b);

// The same in the calling convention of the formula library's native functions.
double MakeRgbFunction(const double* args);
