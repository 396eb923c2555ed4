// The verbose report of the completed settings: which pixel methods run,
// the lengths that apply to them, palette reduction and dithering, and the
// pixel storage chosen for the run.
#include "driver/settings_report.h"

#include <cstdio>

#include "color/delta_e_methods.h"
#include "core/settings.h"
#include "dither/dither_methods.h"
#include "dither/error_diffusion.h"
#include "export/output_name.h"
#include "palette/quantizers.h"
#include "pixels/block.h"
#include "pixels/pixel_methods.h"

namespace {

// True when at least one of the listed methods has its bit set in the mask; an empty list gives
// false.
bool Uses(unsigned methods, std::initializer_list<PixelMethod> any) {
    for (PixelMethod m : any)
        if (methods & MethodBit(m)) return true;
    return false;
}

// Writes the steps on one line in list order. A step with colours counts as a fixed palette, and
// its method and size are then not shown; without colours it is printed as a method and a target
// size.
void PrintQuantizeSteps(const Settings& s) {
    std::fputs("\tPalette reduction if necessary: ", stdout);
    bool first = true;
    for (const QuantizeStep& step : s.palette.QuantizeSteps) {
        if (!first) std::fputs(", followed by ", stdout);
        first = false;
        if (!step.colours.empty()) {
            std::printf("fixed palette of %u colors", static_cast<unsigned>(step.colours.size()));
            if (s.Verbosity >= 2) {
                std::fputs(":", stdout);
                // Padding to six digits keeps leading zeros, so 0x0000AA appears as 0000AA.
                for (uint32_t c : step.colours) std::printf(" %06X", c);
            }
        } else {
            std::printf("%s to %u", ChoiceName(QuantizerTable, step.method), step.size);
        }
    }
    std::fputs("\n", stdout);
}

void PrintDithering(const Settings& s) {
    // A single colour choice or an error factor of exactly zero disables positional dithering for
    // every method, while a recursion limit of 1 does so only for Vantor1 and Vantor3. A limit of
    // 0 means automatic and does not count as 1.
    const bool disabled = s.dither.DithCount == 1 || s.dither.DitherErrorFactor == 0.0 ||
                          (s.dither.DitherRecursionLimit == 1 && (s.dither.DitherMethod == DitherMethod::Vantor1 || s.dither.DitherMethod == DitherMethod::Vantor3));
    if (disabled) {
        std::fputs("\tPositional dithering disabled\n", stdout);
    } else {
        // The text ends without a newline because the notes on the matrix and on temporal
        // dithering may still follow on the same line.
        std::printf(
            "\tDithering method: %s\n\tDithering combination control: contrast=%g, recursionlimit=%u%s, "
            "maxchanges=%u%s, allowsame=%s\n\tDithering with %u color choices, Bayer matrix size: %ux%u",
            ChoiceRow(DitherMethodTable, s.dither.DitherMethod).reportName, s.dither.DitherContrast,
            s.dither.DitherRecursionLimit, s.dither.DitherRecursionLimit == 0 ? " (auto)" : "",
            static_cast<unsigned>(s.dither.DitherMaxChanges), s.dither.DitherMaxChanges == 0 ? " (auto)" : "",
            s.dither.DitherAllowSame ? "yes" : "no", s.dither.DithCount,
            static_cast<unsigned>(s.dither.DitherMatrixWidth), static_cast<unsigned>(s.dither.DitherMatrixHeight));
        // The first factor is widened so that the whole product is computed in the wider type. An
        // 8x8 matrix over 4 frames gives 256 cells.
        const unsigned long long cells = static_cast<unsigned long long>(s.dither.DitherMatrixWidth) *
                                         static_cast<unsigned>(s.dither.DitherMatrixHeight) * s.dither.TemporalDitherLength;
        // A 1x1x1 matrix cannot dither at all; the note is left open on purpose.
        if (cells == 1) std::fputs(" (DEFUNCT", stdout);
        // A length of 1 means that the pattern does not vary over time, so nothing is added.
        if (s.dither.TemporalDitherLength > 1)
            std::printf(" + %u-frame temporal dithering (with %s)", s.dither.TemporalDitherLength,
                        s.dither.TemporalDitherMSB ? "MSB" : "LSB");
        std::fputs("\n", stdout);
        if (s.dither.DitherMethod == DitherMethod::Vantor1Iterative) std::printf("\tDither color error spectrum size: %g\n", s.dither.DitherErrorFactor);
    }
    // Stands outside the branch above: error diffusion is a separate setting and is reported even
    // when positional dithering is disabled.
    if (s.dither.ErrorDiffusionMethod != ErrorDiffusion::None)
        std::printf("\tError-diffusion method (dithering): %s\n",
                    ChoiceName(ErrorDiffusionTable, s.dither.ErrorDiffusionMethod));
}

}  // namespace

// Prints to standard output and changes no setting. It expects the completed settings, since it
// shows the values as they stand. Lengths and modes that none of the chosen methods use are left
// out, so the set of lines varies from run to run.
void PrintSettingsReport(const Settings& s) {
    std::printf("\tChosen background method: %s\n", PixelMethodName(s.pixels.BgMethod));
    // The two changelog backgrounds get a line only where they differ from the main background
    // method.
    if (s.pixels.BgMethod0 != s.pixels.BgMethod)
        std::printf("\tBackground for changelog before camera: %s\n", PixelMethodName(s.pixels.BgMethod0));
    if (s.pixels.BgMethod1 != s.pixels.BgMethod)
        std::printf("\tBackground for changelog after camera: %s\n", PixelMethodName(s.pixels.BgMethod1));
    std::fputs("\tChosen foreground methods:", stdout);
    for (PixelMethod m : AllPixelMethods)
        if (s.pixels.PixelMethods & MethodBit(m)) std::printf(" %s", PixelMethodName(m));
    std::fputs("\n", stdout);

    // Joins the foreground methods with all three background methods, so a length is reported even
    // if only a background uses it. The frame delay test further down looks at the foreground
    // methods alone.
    const unsigned used = s.pixels.PixelMethods | MethodBit(s.pixels.BgMethod) | MethodBit(s.pixels.BgMethod0) | MethodBit(s.pixels.BgMethod1);
    if (Uses(used, {PixelMethod::LoopingAvg, PixelMethod::LoopingLog}))
        std::printf("\tLoop length: %u\n", s.pixels.LoopLength);
    if (Uses(used, {PixelMethod::FirstNMost, PixelMethod::LastNMost}))
        std::printf("\tFirstLastLength: %d\n", s.pixels.FirstLastLength);
    if (Uses(used, {PixelMethod::ChangeLog, PixelMethod::LoopingAvg, PixelMethod::LoopingLog}))
        std::printf("\tBlur length: %u\n", static_cast<unsigned>(s.pixels.MotionBlurLength));
    // Only files that hold a whole animation show frames for a time.
    if ((s.pixels.PixelMethods & AnimatedMethodsMask) && !PatternNumbersFiles(s.output.OutputPattern))
        std::printf("\tFrame delay in animated files: %u/100 s\n", s.output.FrameDelay);
    if (Uses(used, {PixelMethod::Average, PixelMethod::ActionAvg, PixelMethod::LoopingAvg}))
        std::printf("\tAverage color is calculated in: %s\n", s.UseYUV ? "YUV" : "RGB");

    // Dithering is reported only together with palette reduction steps; without any, the settings
    // for it are not mentioned, even if they were given.
    if (!s.palette.QuantizeSteps.empty()) {
        PrintQuantizeSteps(s);
        PrintDithering(s);
        // The report has never named the older comparison methods, and
        // their reports stay as they were; OkLab is named so that a run
        // shows it is in use.
        if (s.colorDiff.DeltaEMethod == DeltaEMethod::OkLab)
            std::printf("\tColor comparison method: %s\n", ChoiceName(DeltaEMethodTable, s.colorDiff.DeltaEMethod));
    } else if (s.GifMode == GifMode::Always) {
        std::fputs("\tPalette reduction done by libGD if necessary (no dithering)\n", stdout);
    }

    if (!s.output.ZoomableDirectory.empty())
        std::printf("\tZoomable map of the still pictures into: %s\n", s.output.ZoomableDirectory.c_str());

    const PixelImplementation& impl = PixelImplementationFor(s.pixels);
    // The loop below prints one "+n" for each started step of 16 above 7: a DynamicSize of 7 gives
    // none, 8 or 16 gives one, and 40 gives three (40, 24, 8).
    std::printf("\tPixel size in bytes: %u", static_cast<unsigned>(impl.Size));
    // Growing lists are shown as "+n" per 16 bytes of allowance.
    for (int n = impl.DynamicSize; n > 7; n -= 16) std::printf("+n");
    // Closes the line begun with the pixel size, after however many "+n" marks were added.
    std::printf(" (%s)\n", impl.Name());
}
