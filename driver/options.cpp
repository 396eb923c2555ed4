// The option scanner: expands presets, walks the options with getopt_long
// and dispatches each to the handler of its row in the option table. Simple
// values are handled here; the options with a syntax of their own have their
// own files.
#include "driver/options.h"

#include <getopt.h>
#include <strings.h>

#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "canvas/output_name.h"
#include "color/delta_e_methods.h"
#include "core/digits.h"
#include "driver/forcealign_syntax.h"
#include "driver/help.h"
#include "driver/option_handlers.h"
#include "driver/presets.h"
#include "input/mask_method_table.h"
#include "output/gif_modes.h"
#include "pixels/pixel_methods.h"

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

void HandleMethod(const std::string& arg, Settings& s, OptionResult& result) {
    unsigned mask = 0;
    bool anyPiece = false;
    for (const std::string& piece : SplitAtCommas(arg)) {
        if (piece.empty()) continue;
        anyPiece = true;
        if (piece == "*") {
            mask |= AllMethodsMask;
        } else if (const PixelMethodRow* row = FindChoice(PixelMethodTable, piece)) {
            mask |= MethodBit(row->value);
        } else {
            RefuseOption(result, -1, "Unrecognized method: %s\n", piece.c_str());
            return;
        }
    }
    if (!anyPiece) {
        std::fputs("framefuse: Error: No pixel method defined\n", stderr);
        mask = MethodBit(PixelMethod::MostUsed);
    }
    s.pixels.PixelMethods = mask;
}

// A refused name leaves the setting as it was; the run ends before it is used.
void HandleBackgroundMethod(const std::string& arg, PixelMethod& setting, OptionResult& result) {
    const PixelMethodRow* row = FindChoice(PixelMethodTable, arg);
    if (row && !row->animated) {
        setting = row->value;
        return;
    }
    if (row)
        RefuseOption(result, -1, "Background pixel method cannot be animated. Bad choice: %s\n", arg.c_str());
    else
        RefuseOption(result, -1, "Unrecognized method: %s\n", arg.c_str());
}

void HandleRefScale(const char* arg, Settings& s, OptionResult& result) {
    unsigned x = 0, y = 0;
    if (std::sscanf(arg, "%u,%u", &x, &y) == 2 && x >= 1 && x <= 1024 && y >= 1 && y <= 1024) {
        s.align.RefScale.x = x;
        s.align.RefScale.y = y;
        return;
    }
    s.align.RefScale.x = s.align.RefScale.y = 32;
    RefuseOption(result, 1, "Invalid parameter to -r: %s\n", arg);
}

void HandleForceAlign(const std::string& arg, Settings& s, OptionResult& result) {
    ForceAlignRequest request;
    if (!ParseForceAlign(arg, request)) {
        RefuseOption(result, 1, "Bad value for --forcealign: %s.\n", arg.c_str());
        return;
    }
    for (const auto& range : request.ranges)
        s.align.ForcedAlignments.assign(range.first, range.second, request.x, request.y);
}

void HandleDeltaE(const char* arg, Settings& s) {
    if (!arg) {
        s.colorDiff.DeltaEMethod = DeltaEMethod::CIE76;
    } else if (*arg == '\0') {
        // An empty formula can never be compiled; take the method an unusable
        // formula falls back to, rather than a formula method with no formula.
        s.colorDiff.DeltaEMethod = DeltaEMethod::RGB;
    } else if (const auto* row = FindChoice(DeltaEMethodTable, arg)) {
        s.colorDiff.DeltaEMethod = row->value;
    } else {
        s.colorDiff.DeltaEMethod = DeltaEMethod::Formula;
        s.colorDiff.DeltaEFormula = arg;
        return;
    }
    // A later built-in choice overrides an earlier formula.
    s.colorDiff.DeltaEFormula.clear();
}

void HandleTransform(const std::string& arg, Settings& s) {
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
    if (red) s.transform.TransformRed = text;
    if (green) s.transform.TransformGreen = text;
    if (blue) s.transform.TransformBlue = text;
    if (!red && !green && !blue) s.transform.TransformFormula += text;
}

// Four decimal digit strings (each may be empty) separated by three commas.
void HandlePadding(const std::string& arg, Settings& s, OptionResult& result) {
    int* margins[4] = {&s.output.Padding.top, &s.output.Padding.bottom, &s.output.Padding.left,
                       &s.output.Padding.right};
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

// One handler per option; `arg` is null for an option without its argument.
// Each writes the settings being parsed, never a global.
using Handler = void (*)(const char* arg, Settings& s, OptionResult& result);

std::string Text(const char* arg) { return arg ? arg : ""; }

void OnLoopLength(const char* arg, Settings& s, OptionResult& result) {
    const long value = std::strtol(arg, nullptr, 10);
    if (value == 0) {
        s.pixels.LoopLength = 1;
        RefuseOption(result, 1, "Bad loop length: %ld\n", value);
    } else {
        s.pixels.LoopLength = static_cast<unsigned>(value);
    }
}

void OnMotionBlur(const char* arg, Settings& s, OptionResult& result) {
    const long value = std::strtol(arg, nullptr, 10);
    if (value < 0) {
        s.pixels.MotionBlurLength = 0;
        RefuseOption(result, 1, "Bad motion blur length: %ld\n", value);
    } else {
        s.pixels.MotionBlurLength = value > INT_MAX ? INT_MAX : static_cast<int>(value);
    }
}

void OnMaskMethod(const char* arg, Settings& s, OptionResult& result) {
    if (const auto* row = FindChoice(MaskMethodTable, arg))
        s.input.MaskMethod = row->value;
    else
        RefuseOption(result, 1, "Unrecognized method: %s\n", arg);
}

void OnMotionRange(const char* arg, Settings& s, OptionResult& result) {
    auto& range = s.align.MotionVectorRange;
    if (std::sscanf(arg, "%d,%d,%d,%d", &range.xmin, &range.ymin, &range.xmax, &range.ymax) != 4)
        RefuseOption(result, 1, "Invalid parameter to -a: %s\n", arg);
}

void OnGif(const char* arg, Settings& s, OptionResult& result) {
    if (!arg)
        s.GifMode = GifMode::Always;
    else if (const auto* row = FindChoice(GifModeTable, arg))
        s.GifMode = row->value;
    else
        RefuseOption(result, 1, "Invalid parameter to --gif: %s. Allowed values: %s\n", arg, GifModeNames().c_str());
}

void OnGamma(const char* arg, Settings& s, OptionResult& result) {
    const double value = std::strtod(arg, nullptr);
    if (value > 0.0 && value <= 50.0) {
        s.colorDiff.Gamma = value;
    } else {
        s.colorDiff.Gamma = 1.0;
        RefuseOption(result, 1, "Bad dither gamma parameter: %g. Valid range: > 0\n", value);
    }
}

void OnOutput(const char* arg, Settings& s, OptionResult& result) {
    // The pattern becomes a format later; only patterns whose conversions
    // fit our three arguments are taken.
    if (IsValidOutputPattern(arg))
        s.output.OutputPattern = arg;
    else
        RefuseOption(result, 1, "Invalid output pattern: %s\n", arg);
}

// Every option once: its long names (aliases after the first), its short
// letter (0 for none), whether it takes an argument, and its handler. The
// scanner's short-option string and long-option array are generated from
// these rows, in this order (which is also the order the scanner lists
// candidates of an ambiguous abbreviation in). A new option is a new row.
struct OptionRow {
    std::array<const char*, 3> names;
    char letter;
    int argument;  // no_argument, required_argument or optional_argument
    Handler handle;
};

const OptionRow kOptions[] = {
    {{"help"}, 'h', no_argument, [](const char*, Settings&, OptionResult& r) { PrintHelp(0); r.exitRequested = true; }},
    {{"longhelp"}, 0, no_argument, [](const char*, Settings&, OptionResult& r) { PrintHelp(1); r.exitRequested = true; }},
    {{"fullhelp"}, 0, no_argument, [](const char*, Settings&, OptionResult& r) { PrintHelp(2); r.exitRequested = true; }},
    {{"version"}, 'V', no_argument, [](const char*, Settings&, OptionResult& r) { PrintVersion(); r.exitRequested = true; }},
    {{"mask"}, 'm', required_argument, [](const char* a, Settings& s, OptionResult&) { HandleMaskOption(Text(a), s); }},
    {{"method"}, 'p', required_argument, [](const char* a, Settings& s, OptionResult& r) { HandleMethod(Text(a), s, r); }},
    {{"bgmethod"}, 'b', required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleBackgroundMethod(Text(a), s.pixels.BgMethod, r); }},
    {{"bgmethod0"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) {
         r.bgmethod0Given = true;
         HandleBackgroundMethod(Text(a), s.pixels.BgMethod0, r);
     }},
    {{"bgmethod1"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) {
         r.bgmethod1Given = true;
         HandleBackgroundMethod(Text(a), s.pixels.BgMethod1, r);
     }},
    {{"maskmethod"}, 'u', required_argument, OnMaskMethod},
    {{"looplength"}, 'l', required_argument, OnLoopLength},
    {{"motionblur"}, 'B', required_argument, OnMotionBlur},
    {{"firstlast"}, 'f', required_argument,
     [](const char* a, Settings& s, OptionResult&) { s.pixels.FirstLastLength = ReadInt(a); }},
    {{"refscale"}, 'r', required_argument, HandleRefScale},
    {{"mvrange"}, 'a', required_argument, OnMotionRange},
    {{"gif"}, 'g', optional_argument, OnGif},
    {{"verbose"}, 'v', no_argument, [](const char*, Settings& s, OptionResult&) { ++s.Verbosity; }},
    {{"yuv"}, 'y', no_argument, [](const char*, Settings& s, OptionResult&) { s.UseYUV = true; }},
    {{"noalign"}, 0, no_argument, [](const char*, Settings& s, OptionResult&) { s.align.AutoAlign = false; }},
    {{"nofastalign"}, 0, no_argument, [](const char*, Settings& s, OptionResult&) { s.align.NoFastAlign = true; }},
    {{"forcealign"}, 0, required_argument, [](const char* a, Settings& s, OptionResult& r) { HandleForceAlign(Text(a), s, r); }},
    {{"quantize"}, 'Q', required_argument, [](const char* a, Settings& s, OptionResult& r) { HandleQuantizeOption(Text(a), s, r); }},
    {{"dithmethod"}, 'D', required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDitherMethodOption(Text(a), s, r); }},
    {{"ditherror", "de"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDitherErrorOption(Text(a), s, r); }},
    {{"dithmatrix", "dm"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDitherMatrixOption(Text(a), s, r); }},
    {{"dithcount", "dc"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDithCountOption(Text(a), s, r); }},
    {{"dithcombine", "dr", "dithcontrast"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDithCombineOption(Text(a), s, r); }},
    {{"deltae", "cie"}, 0, optional_argument, [](const char* a, Settings& s, OptionResult&) { HandleDeltaE(a, s); }},
    {{"gamma"}, 'G', required_argument, OnGamma},
    {{"output"}, 'o', required_argument, OnOutput},
    {{"transform"}, 0, required_argument, [](const char* a, Settings& s, OptionResult&) { HandleTransform(Text(a), s); }},
    {{"padding", "margin", "border"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandlePadding(Text(a), s, r); }},
};

// The code the scanner returns for a row: its letter, or a number above
// every character for the rows without one.
constexpr int FirstLongOnlyCode = 256;

int CodeOf(size_t row) { return kOptions[row].letter ? kOptions[row].letter : FirstLongOnlyCode + static_cast<int>(row); }

struct ScannerTables {
    std::string shortOptions;
    std::vector<option> longOptions;
};

const ScannerTables& Scanner() {
    static const ScannerTables tables = [] {
        ScannerTables t;
        for (size_t i = 0; i < std::size(kOptions); ++i) {
            const OptionRow& row = kOptions[i];
            if (row.letter) {
                t.shortOptions += row.letter;
                if (row.argument == required_argument) t.shortOptions += ':';
                if (row.argument == optional_argument) t.shortOptions += "::";
            }
            for (const char* name : row.names)
                if (name) t.longOptions.push_back({name, row.argument, nullptr, CodeOf(i)});
        }
        t.longOptions.push_back({nullptr, 0, nullptr, 0});
        return t;
    }();
    return tables;
}

void HandleOption(int code, const char* arg, Settings& settings, OptionResult& result) {
    for (size_t i = 0; i < std::size(kOptions); ++i)
        if (CodeOf(i) == code) return kOptions[i].handle(arg, settings, result);
    // Anything else ('?', ':'): an unknown option or a missing argument,
    // which the scanner has reported.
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
        const int code = getopt_long(count, pointers.data(), Scanner().shortOptions.c_str(),
                                     Scanner().longOptions.data(), nullptr);
        if (code == -1) break;
        HandleOption(code, optarg, parsed.settings, parsed.result);
    }
    for (int i = optind; i < count; ++i) parsed.files.emplace_back(pointers[i]);
    return parsed;
}
