#include "driver/startup_checks.h"

#include <algorithm>
#include <cstdio>

#include "driver/settings.h"
#include "pixels/pixel_method.h"

void CheckAndCompleteSettings(OptionResult& result) {
    Settings& s = gSettings;
    if (!result.bgmethod0Given) s.BgMethod0 = s.BgMethod;
    if (!result.bgmethod1Given) s.BgMethod1 = s.BgMethod;
    if (result.bgmethod0Given || result.bgmethod1Given) {
        if (!((s.PixelMethods >> ChangeLog) & 1u))
            std::fputs("framefuse: Warning: bgmethod0 or bgmethod1 only apply to ChangeLog, which was not selected.\n",
                       stderr);
        if (s.MotionBlurLength != 0)
            std::fputs("framefuse: Warning: bgmethod0 and bgmethod1 are ignored when motion blur is used.\n", stderr);
    }
    if (result.ditheringOptionGiven && s.QuantizeSteps.empty())
        std::fputs("framefuse: Warning: Dithering will not be done when the palette is not reduced by framefuse. "
                   "Even if you specify GIF output format but no quantization methods (--quantize), dithering will "
                   "not be used.\n",
                   stderr);
    const int w = s.DitherMatrixWidth, h = s.DitherMatrixHeight;
    if ((w & (w - 1)) != 0 || (h & (h - 1)) != 0)
        std::fprintf(stderr,
                     "framefuse: Warning: Dither matrix dimensions should be given as powers of two. %dx%d will work, "
                     "but it might not look pretty, because framefuse generates the matrix with an algorithm designed "
                     "for power-of-two dimensions.\n",
                     w, h);
    const unsigned cells = static_cast<unsigned>(w) * static_cast<unsigned>(h) * s.TemporalDitherLength;
    if (cells < s.DithCount)
        std::fprintf(stderr,
                     "framefuse: Warning: It is probably pointless to generate %u candidate colors for dithering when "
                     "the dithering matrix will only utilize at most %u at any time (%ux%ux%u). Recommend option: "
                     "--dc%u\n",
                     s.DithCount, cells, static_cast<unsigned>(w), static_cast<unsigned>(h), s.TemporalDitherLength,
                     cells);
    if (s.DitherErrorFactor > 1.0)
        std::fprintf(stderr,
                     "framefuse: Warning: Dither error multiplication factor should not be greater than 1.0. You chose "
                     "%g. Hope you know what you are doing.\n",
                     s.DitherErrorFactor);
    if (s.DithCount == 0) s.DithCount = std::min(cells, 32u);
    if (w == 4 && h == 4 && s.TemporalDitherLength == 1 && s.DithCount == 16 && s.DitherContrast == 0.0 &&
        s.ErrorDiffusionMethod == 0 && s.DitherMethod == 0) {
        std::fputs("framefuse: Sorry, I cannot obey this combination of options.\n"
                   "            The specific configuration you requested happens to be\n"
                   "            patented by Adobe Systems Incorporated (US patent 6606166).\n"
                   "            And due to that patent, this method cannot be implemented\n"
                   "            in free software. Method patents are annoying, we all know.\n",
                   stderr);
        result.exitRequested = true;
        result.exitStatus = -1;
    }
}

void AdjustDitherSettings() {
    Settings& s = gSettings;
    if (s.DitherMethod == 1 && (s.DitherRecursionLimit == 1 || s.DitherMaxChanges == 1))
        std::fputs("framefuse: Warning: For Vantor1 dithering to work properly, more than 1 distinct elements should "
                   "be allowed in a mix (--dithcombine).\n",
                   stderr);
    if (s.DitherMethod == 3) {
        if (s.DitherRecursionLimit == 0) {
            s.DitherRecursionLimit = 2;
        } else if (s.DitherRecursionLimit > 2) {
            std::fputs("framefuse: Warning: For Vantor3 dithering, upper limit for combination limit is 2.\n", stderr);
            s.DitherRecursionLimit = 2;
        }
        if (s.DitherMaxChanges == 0) {
            s.DitherMaxChanges = 2;
        } else if (s.DitherMaxChanges != 2) {
            std::fputs("framefuse: Warning: For Vantor3 dithering to work properly, changes limit should be 2.\n",
                       stderr);
            // -1 (no limit) counts as the largest value here.
            if (static_cast<unsigned>(s.DitherMaxChanges) > 2u) s.DitherMaxChanges = 2;
        }
        s.DitherAllowSame = false;
    }
}
