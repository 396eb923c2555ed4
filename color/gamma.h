// The gamma curve used by colour comparison and dithering: g(x) = x^gamma
// takes a channel value in 0..1 into the space where mixes are averaged,
// ug(x) = x^(1/gamma) brings it back.
#pragma once

#include <cmath>

// The common gammas get exact shortcuts, so gamma 1 keeps values bit for bit
// and gamma 2 needs no exp/log.
inline double g(double x, double gamma) {
    if (gamma == 1.0) return x;
    if (gamma == 2.0) return x * x;
    if (gamma == 1.5) return x * std::sqrt(x);
    return std::exp(gamma * std::log(x));
}

// No shortcut for 1.5: its inverse has no cheaper exact form.
inline double ug(double x, double gamma) {
    if (gamma == 1.0) return x;
    if (gamma == 2.0) return std::sqrt(x);
    return std::exp(std::log(x) / gamma);
}
