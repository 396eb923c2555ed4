/*
 * Settles what the pattern decides for all methods once, its format and whether it numbers files,
 * then builds one entry per requested method; FileName later fills the plan's copy of the pattern
 * from such an entry.
 */
#include "export/output_plan.h"

#include "export/output_name.h"
#include "output/image_writer.h"
#include "pixels/pixel_methods.h"

std::string OutputPlan::FileName(const MethodOutput& output, unsigned number, bool* cut) const {
    return FormatOutputName(pattern, number, output.name, FileFormatOf(output.format).extension, cut);
}

OutputPlan PlanOutputs(const OutputSettings& output, const PixelSettings& pixels) {
    OutputPlan plan;
    plan.pattern = output.OutputPattern;
    plan.delay = output.FrameDelay;
    FileFormat named = FileFormat::Png;
    const bool formatNamed = FormatOfExtension(output.OutputPattern, &named);
    const bool numbered = PatternNumbersFiles(output.OutputPattern);
    for (PixelMethod method : AllPixelMethods) {
        if (!(pixels.PixelMethods & MethodBit(method))) continue;
        MethodOutput o;
        o.method = method;
        o.name = pixels.PixelMethods == MethodBit(method) ? "tile" : PixelMethodName(method);
        o.animated = IsAnimatedMethod(method);
        o.format = formatNamed ? named
                   : UseGifFormat(output.GifMode, o.animated) ? FileFormat::Gif
                                                              : FileFormat::Png;
        // For 20 pictures, "a.webp" gives one file and "a%1$u.webp" gives 20.
        o.oneFile = o.animated && !numbered;
        // Methods outside the mask keep UINT_MAX, so Pictures() returns the placed count; for an
        // animated one inside it, a loop length of 8 cuts 20 placed frames to 8.
        if (LoopingMethodsMask & MethodBit(method)) o.frameLimit = pixels.LoopLength;
        plan.outputs.push_back(o);
    }
    return plan;
}
