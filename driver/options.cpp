// The option scanner: expands presets, walks the options with getopt_long
// and dispatches each to its handler. Simple values are handled here; the
// options with a syntax of their own have their own files.
#include "driver/options.h"

#include <getopt.h>
#include <strings.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas/output_name.h"
#include "core/digits.h"
#include "driver/forcealign_syntax.h"
#include "driver/help.h"
#include "driver/option_handlers.h"
#include "driver/presets.h"
#include "driver/settings.h"

void RefuseOption(OptionResult& result, int status, const char* format, ...) {
    std::fputs("framefuse: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    result.exitRequested = true;
    result.exitStatus = status;
}

namespace {

// Codes of the options that have no short letter.
enum LongOnlyOption {
    OptLongHelp = 256,
    OptFullHelp,
    OptBgMethod0,
    OptBgMethod1,
    OptNoAlign,
    OptNoFastAlign,
    OptForceAlign,
    OptDitherError,
    OptDitherMatrix,
    OptDithCount,
    OptDithCombine,
    OptDeltaE,
    OptTransform,
    OptPadding,
};

const char ShortOptions[] = "hVm:b:p:l:B:f:r:a:g::vyu:Q:G:D:o:";

const option LongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"longhelp", no_argument, nullptr, OptLongHelp},
    {"fullhelp", no_argument, nullptr, OptFullHelp},
    {"version", no_argument, nullptr, 'V'},
    {"mask", required_argument, nullptr, 'm'},
    {"method", required_argument, nullptr, 'p'},
    {"bgmethod", required_argument, nullptr, 'b'},
    {"bgmethod0", required_argument, nullptr, OptBgMethod0},
    {"bgmethod1", required_argument, nullptr, OptBgMethod1},
    {"maskmethod", required_argument, nullptr, 'u'},
    {"looplength", required_argument, nullptr, 'l'},
    {"motionblur", required_argument, nullptr, 'B'},
    {"firstlast", required_argument, nullptr, 'f'},
    {"refscale", required_argument, nullptr, 'r'},
    {"mvrange", required_argument, nullptr, 'a'},
    {"gif", optional_argument, nullptr, 'g'},
    {"verbose", no_argument, nullptr, 'v'},
    {"yuv", no_argument, nullptr, 'y'},
    {"noalign", no_argument, nullptr, OptNoAlign},
    {"nofastalign", no_argument, nullptr, OptNoFastAlign},
    {"forcealign", required_argument, nullptr, OptForceAlign},
    {"quantize", required_argument, nullptr, 'Q'},
    {"dithmethod", required_argument, nullptr, 'D'},
    {"ditherror", required_argument, nullptr, OptDitherError},
    {"de", required_argument, nullptr, OptDitherError},
    {"dithmatrix", required_argument, nullptr, OptDitherMatrix},
    {"dm", required_argument, nullptr, OptDitherMatrix},
    {"dithcount", required_argument, nullptr, OptDithCount},
    {"dc", required_argument, nullptr, OptDithCount},
    {"dithcombine", required_argument, nullptr, OptDithCombine},
    {"dr", required_argument, nullptr, OptDithCombine},
    {"dithcontrast", required_argument, nullptr, OptDithCombine},
    {"deltae", optional_argument, nullptr, OptDeltaE},
    {"cie", optional_argument, nullptr, OptDeltaE},
    {"gamma", required_argument, nullptr, 'G'},
    {"output", required_argument, nullptr, 'o'},
    {"transform", required_argument, nullptr, OptTransform},
    {"padding", required_argument, nullptr, OptPadding},
    {"margin", required_argument, nullptr, OptPadding},
    {"border", required_argument, nullptr, OptPadding},
    {nullptr, 0, nullptr, 0},
};

// "auto, always, never": the mode names in table order, for the refusal.
std::string GifModeNames() {
    std::string names;
    for (const auto& row : GifModeTable) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

// strtol into an int, clamped to the int range so that an oversized value
// cannot change sign.
int ReadInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

void HandleMethod(const std::string& arg, OptionResult& result) {
    unsigned mask = 0;
    bool anyPiece = false;
    for (const std::string& piece : SplitAtCommas(arg)) {
        if (piece.empty()) continue;
        anyPiece = true;
        if (piece == "*") {
            mask |= AllMethodsMask;
        } else if (const PixelMethodRow* row = FindPixelMethod(piece)) {
            mask |= 1u << row->value;
        } else {
            RefuseOption(result, -1, "Unrecognized method: %s\n", piece.c_str());
            return;
        }
    }
    if (!anyPiece) {
        std::fputs("framefuse: Error: No pixel method defined\n", stderr);
        mask = 1u << MostUsed;
    }
    gSettings.pixels.PixelMethods = mask;
}

void HandleBackgroundMethod(const std::string& arg, int& setting, OptionResult& result) {
    const PixelMethodRow* row = FindPixelMethod(arg);
    if (row && !row->animated) {
        setting = row->value;
        return;
    }
    setting = -1;
    if (row)
        RefuseOption(result, -1, "Background pixel method cannot be animated. Bad choice: %s\n", arg.c_str());
    else
        RefuseOption(result, -1, "Unrecognized method: %s\n", arg.c_str());
}

void HandleRefScale(const char* arg, OptionResult& result) {
    unsigned x = 0, y = 0;
    if (std::sscanf(arg, "%u,%u", &x, &y) == 2 && x >= 1 && x <= 1024 && y >= 1 && y <= 1024) {
        gSettings.align.RefScale.x = x;
        gSettings.align.RefScale.y = y;
        return;
    }
    gSettings.align.RefScale.x = gSettings.align.RefScale.y = 32;
    RefuseOption(result, 1, "Invalid parameter to -r: %s\n", arg);
}

void HandleForceAlign(const std::string& arg, OptionResult& result) {
    ForceAlignRequest request;
    if (!ParseForceAlign(arg, request)) {
        RefuseOption(result, 1, "Bad value for --forcealign: %s.\n", arg.c_str());
        return;
    }
    for (const auto& range : request.ranges)
        gSettings.align.ForcedAlignments.assign(range.first, range.second, request.x, request.y);
}

void HandleDeltaE(const char* arg) {
    if (!arg) {
        gSettings.colorDiff.DeltaEMethod = DeltaEMethod::CIE76;
    } else if (*arg == '\0') {
        // An empty formula can never be compiled; take the method an unusable
        // formula falls back to, rather than a formula method with no formula.
        gSettings.colorDiff.DeltaEMethod = DeltaEMethod::RGB;
    } else if (const auto* row = FindChoice(DeltaEMethodTable, arg, LetterCase::Exact)) {
        gSettings.colorDiff.DeltaEMethod = row->value;
    } else {
        gSettings.colorDiff.DeltaEMethod = DeltaEMethod::Formula;
        gSettings.colorDiff.DeltaEFormula = arg;
        return;
    }
    // A later built-in choice overrides an earlier formula.
    gSettings.colorDiff.DeltaEFormula.clear();
}

void HandleTransform(const std::string& arg) {
    bool red = false, green = false, blue = false;
    size_t pos = 0;
    for (;; pos += 2) {
        const std::string prefix = arg.substr(pos, 2);
        if (prefix == "r=") red = true;
        else if (prefix == "g=") green = true;
        else if (prefix == "b=") blue = true;
        else break;
    }
    const std::string text = arg.substr(pos);
    if (red) gSettings.transform.TransformRed = text;
    if (green) gSettings.transform.TransformGreen = text;
    if (blue) gSettings.transform.TransformBlue = text;
    if (!red && !green && !blue) gSettings.transform.TransformFormula += text;
}

// Four decimal digit strings (each may be empty) separated by three commas.
void HandlePadding(const std::string& arg, OptionResult& result) {
    int* margins[4] = {&gSettings.output.Padding.top, &gSettings.output.Padding.bottom, &gSettings.output.Padding.left,
                       &gSettings.output.Padding.right};
    for (int* m : margins) *m = 0;
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const DigitRun run = ReadDigits(arg, pos);
        if (run.overflow || run.value > INT_MAX) {
            RefuseOption(result, 1, "Invalid parameter to --padding: %s.\n", arg.c_str());
            return;
        }
        *margins[i] = static_cast<int>(run.value);
        const bool last = i == 3;
        if (last ? pos != arg.size() : (pos >= arg.size() || arg[pos] != ',')) {
            RefuseOption(result, 1, "Invalid parameter to --padding: %s.\n", arg.c_str());
            return;
        }
        ++pos;
    }
}

void HandleOption(int code, const char* arg, OptionResult& result) {
    const std::string text = arg ? arg : "";
    switch (code) {
    case 'h': PrintHelp(0); result.exitRequested = true; break;
    case OptLongHelp: PrintHelp(1); result.exitRequested = true; break;
    case OptFullHelp: PrintHelp(2); result.exitRequested = true; break;
    case 'V': PrintVersion(); result.exitRequested = true; break;
    case 'm': HandleMaskOption(text); break;
    case 'p': HandleMethod(text, result); break;
    case 'b': HandleBackgroundMethod(text, gSettings.pixels.BgMethod, result); break;
    case OptBgMethod0:
        result.bgmethod0Given = true;
        HandleBackgroundMethod(text, gSettings.pixels.BgMethod0, result);
        break;
    case OptBgMethod1:
        result.bgmethod1Given = true;
        HandleBackgroundMethod(text, gSettings.pixels.BgMethod1, result);
        break;
    case 'u':
        if (const auto* row = FindChoice(MaskMethodTable, arg, LetterCase::Ignore))
            gSettings.input.MaskMethod = row->value;
        else
            RefuseOption(result, 1, "Unrecognized method: %s\n", arg);
        break;
    case 'l': {
        const long value = std::strtol(arg, nullptr, 10);
        if (value == 0) {
            gSettings.pixels.LoopLength = 1;
            RefuseOption(result, 1, "Bad loop length: %ld\n", value);
        } else {
            gSettings.pixels.LoopLength = static_cast<unsigned>(value);
        }
        break;
    }
    case 'B': {
        const long value = std::strtol(arg, nullptr, 10);
        if (value < 0) {
            gSettings.pixels.MotionBlurLength = 0;
            RefuseOption(result, 1, "Bad motion blur length: %ld\n", value);
        } else {
            gSettings.pixels.MotionBlurLength = value > INT_MAX ? INT_MAX : static_cast<int>(value);
        }
        break;
    }
    case 'f': gSettings.pixels.FirstLastLength = ReadInt(arg); break;
    case 'r': HandleRefScale(arg, result); break;
    case 'a': {
        auto& range = gSettings.align.MotionVectorRange;
        if (std::sscanf(arg, "%d,%d,%d,%d", &range.xmin, &range.ymin, &range.xmax, &range.ymax) != 4)
            RefuseOption(result, 1, "Invalid parameter to -a: %s\n", arg);
        break;
    }
    case 'g':
        if (!arg)
            gSettings.GifMode = GifMode::Always;
        else if (const auto* row = FindChoice(GifModeTable, arg, LetterCase::Exact))
            gSettings.GifMode = row->value;
        else
            RefuseOption(result, 1, "Invalid parameter to --gif: %s. Allowed values: %s\n", arg, GifModeNames().c_str());
        break;
    case 'v': ++gSettings.Verbosity; break;
    case 'y': gSettings.UseYUV = true; break;
    case OptNoAlign: gSettings.align.AutoAlign = false; break;
    case OptNoFastAlign: gSettings.align.NoFastAlign = true; break;
    case OptForceAlign: HandleForceAlign(text, result); break;
    case 'Q': HandleQuantizeOption(text, result); break;
    case 'D': HandleDitherMethodOption(text, result); break;
    case OptDitherError: HandleDitherErrorOption(text, result); break;
    case OptDitherMatrix: HandleDitherMatrixOption(text, result); break;
    case OptDithCount: HandleDithCountOption(text, result); break;
    case OptDithCombine: HandleDithCombineOption(text, result); break;
    case OptDeltaE: HandleDeltaE(arg); break;
    case 'G': {
        const double value = std::strtod(arg, nullptr);
        if (value > 0.0 && value <= 50.0) {
            gSettings.colorDiff.Gamma = value;
        } else {
            gSettings.colorDiff.Gamma = 1.0;
            RefuseOption(result, 1, "Bad dither gamma parameter: %g. Valid range: > 0\n", value);
        }
        break;
    }
    case 'o':
        // The pattern becomes a format later; only patterns whose conversions
        // fit our three arguments are taken.
        if (IsValidOutputPattern(text))
            gSettings.output.OutputPattern = text;
        else
            RefuseOption(result, 1, "Invalid output pattern: %s\n", arg);
        break;
    case OptTransform: HandleTransform(text); break;
    case OptPadding: HandlePadding(text, result); break;
    default: break;  // unknown options and missing arguments: the scanner has reported them
    }
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    ParsedCommandLine parsed;
    std::vector<std::string> original;
    // The scanner's own messages are prefixed with the program name; use
    // ours rather than however the program was invoked.
    original.push_back("framefuse");
    for (int i = 1; i < argc; ++i) original.push_back(argv[i]);
    std::vector<std::string> args = ExpandPresets(original, parsed.result);

    // getopt_long permutes the pointer array; the strings stay in `args`.
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    const int count = static_cast<int>(args.size());

    optind = 0;  // full reinitialisation, so the parser can run more than once
    opterr = 1;
    for (;;) {
        const int code = getopt_long(count, pointers.data(), ShortOptions, LongOptions, nullptr);
        if (code == -1) break;
        HandleOption(code, optarg, parsed.result);
    }
    for (int i = optind; i < count; ++i) parsed.files.emplace_back(pointers[i]);
    return parsed;
}
