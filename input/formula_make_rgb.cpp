#include "input/formula_make_rgb.h"

#include <algorithm>
#include <cmath>

double MakeRgb(double r, double g, double b) {
    // Everything stays in floating point so that huge or infinite arguments
    // cannot overflow an integer conversion.
    const double channels[3] = {r, g, b};
    const double truncated[3] = {std::trunc(r), std::trunc(g), std::trunc(b)};
    const double luma = 299 * truncated[0] + 587 * truncated[1] + 114 * truncated[2];
    if (std::isnan(luma) || luma <= 0) return 0;
    if (luma > 254999) return 16777215;
    const double y = luma / 255000;

    // The largest step toward the grey of the same luma that brings every
    // out-of-range channel back to 0 or 255.
    double s = 1;
    for (double c : channels) {
        if (c > 255) s = std::min(s, (y - 1) / (y - c / 255));
        if (c < 0) s = std::min(s, y / (y - c / 255));
    }
    if (s == 1) return truncated[0] * 65536 + truncated[1] * 256 + truncated[2];

    double packed = 0;
    for (double ci : truncated) {
        // In range by the choice of s; the clamp only guards against rounding.
        const double channel = std::clamp(std::trunc((y + s * (ci / 255 - y)) * 255), 0.0, 255.0);
        packed = packed * 256 + channel;
    }
    return packed;
}

double MakeRgbFunction(const double* args) { return MakeRgb(args[0], args[1], args[2]); }
