/*
 * Fills in settings left automatic and prints warnings on stderr about combinations that have
 * little or no effect. CompleteSettings changes the settings in place; CheckSettings reads two
 * sets, the given one for its warnings and the completed one for the refusal at its end. That
 * refusal does not stop the program here: it is left in the OptionResult for the caller.
 */
#include "driver/startup_checks.h"

#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "dither/dither_methods.h"
#include "pixels/pixel_methods.h"

void CompleteSettings(Settings& s, const OptionResult& result) {
    if (!result.bgmethod0Given) s.pixels.BgMethod0 = s.pixels.BgMethod;
    if (!result.bgmethod1Given) s.pixels.BgMethod1 = s.pixels.BgMethod;
    DitherSettings& d = s.dither;
    const unsigned cells = static_cast<unsigned>(d.DitherMatrixWidth) * static_cast<unsigned>(d.DitherMatrixHeight) *
                           d.TemporalDitherLength;
    // Zero means automatic: one candidate per matrix cell, counted over the temporal length, but
    // at most 32. A 4x4 matrix with length 1 gets 16; an 8x8 one has 64 cells and gets 32.
    if (d.DithCount == 0) d.DithCount = std::min(cells, 32u);
    // Comes last so that the limits see a filled-in DithCount and not the automatic zero.
    ApplyDitherLimits(d);
}

void CheckSettings(const Settings& s, const Settings& completed, OptionResult& result) {
    if (result.bgmethod0Given || result.bgmethod1Given) {
        if (!(s.pixels.PixelMethods & MethodBit(PixelMethod::ChangeLog)))
            std::fprintf(stderr,
                         "framefuse: Warning: bgmethod0 or bgmethod1 only apply to %s, which was not selected.\n",
                         PixelMethodName(PixelMethod::ChangeLog));
        if (s.pixels.MotionBlurLength != 0)
            std::fputs("framefuse: Warning: bgmethod0 and bgmethod1 are ignored when motion blur is used.\n", stderr);
    }
    if (result.ditheringOptionGiven && s.palette.QuantizeSteps.empty())
        std::fputs("framefuse: Warning: Dithering will not be done when the palette is not reduced by framefuse. "
                   "Even if you specify GIF output format but no quantization methods (--quantize), dithering will "
                   "not be used.\n",
                   stderr);
    const int w = s.dither.DitherMatrixWidth, h = s.dither.DitherMatrixHeight;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4 and warns.
    if ((w & (w - 1)) != 0 || (h & (h - 1)) != 0)
        std::fprintf(stderr,
                     "framefuse: Warning: Dither matrix dimensions should be given as powers of two. %dx%d will work, "
                     "but it might not look pretty, because framefuse generates the matrix with an algorithm designed "
                     "for power-of-two dimensions.\n",
                     w, h);
    const unsigned cells = static_cast<unsigned>(w) * static_cast<unsigned>(h) * s.dither.TemporalDitherLength;
    // An automatic count is still 0 in the given settings, so it never warns here. Asking for 32
    // with a 4x4x1 matrix does, and the recommended option is --dc16.
    if (cells < s.dither.DithCount)
        std::fprintf(stderr,
                     "framefuse: Warning: It is probably pointless to generate %u candidate colors for dithering when "
                     "the dithering matrix will only utilize at most %u at any time (%ux%ux%u). Recommend option: "
                     "--dc%u\n",
                     s.dither.DithCount, cells, static_cast<unsigned>(w), static_cast<unsigned>(h), s.dither.TemporalDitherLength,
                     cells);
    if (s.dither.DitherErrorFactor > 1.0)
        std::fprintf(stderr,
                     "framefuse: Warning: Dither error multiplication factor should not be greater than 1.0. You chose "
                     "%g. Hope you know what you are doing.\n",
                     s.dither.DitherErrorFactor);
    // With a 4x4x1 matrix, an automatic count becomes 16 only on completion, and it has to match
    // here just as an explicit 16 does.
    const DitherSettings& d = completed.dither;
    if (d.DitherMatrixWidth == 4 && d.DitherMatrixHeight == 4 && d.TemporalDitherLength == 1 && d.DithCount == 16 &&
        d.DitherContrast == 0.0 && d.ErrorDiffusionMethod == ErrorDiffusion::None &&
        d.DitherMethod == DitherMethod::Vantor1Iterative) {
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

void WarnAboutDitherSettings(const Settings& given) { WarnAboutDitherLimits(given.dither); }
