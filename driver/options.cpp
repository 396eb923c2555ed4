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

#include "color/delta_e_methods.h"
#include "core/digits.h"
#include "driver/forcealign_syntax.h"
#include "driver/help.h"
#include "driver/option_handlers.h"
#include "driver/option_row.h"
#include "driver/presets.h"
#include "export/output_name.h"
#include "input/mask_method_table.h"
#include "output/gif_modes.h"
#include "pixels/pixel_methods.h"

// Only records the refusal and returns, so the scan goes on and further bad values in the same
// command line are reported too. No line break is added; each format brings its own. The help and
// version rows set exitRequested but leave exitStatus alone, so a refusal's status survives a
// later --help.
void RefuseOption(OptionResult& result, int status, const char* format, ...) {
    std::fputs("framefuse: ", stderr);
    va_list args;
    // va_start has to name the last fixed parameter, and the list is spent after one vfprintf;
    // printing the message a second time would need a fresh va_start.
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
    // names is empty only before the first row, so the separator lands between names and never in
    // front or at the end. Reading the table keeps the refusal in step with the modes that are
    // accepted.
    for (const auto& row : GifModeTable) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

// strtol into an int, clamped to the int range so that an oversized value
// cannot change sign.
int ReadInt(const char* text) {
    // Text that starts with no number gives 0, and strtol itself stops at the limits of long.
    const long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, 3000000000 becomes 2147483647 here; a plain cast would usually turn
    // it into -1294967296.
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// Gathers the listed methods as bits of one mask. The setting is assigned at the end rather than
// added to, so a later --method replaces an earlier one, and an unknown name returns before the
// assignment and leaves the earlier choice in place. Naming a method twice sets the same bit again
// and changes nothing.
void HandleMethod(const std::string& arg, Settings& s, OptionResult& result) {
    unsigned mask = 0;
    bool anyPiece = false;
    for (const std::string& piece : SplitAtCommas(arg)) {
        // Empty pieces are passed over, so "a,,b" means the same as "a,b". The value "" arrives as
        // one empty piece and leaves anyPiece false.
        if (piece.empty()) continue;
        anyPiece = true;
        if (piece == "*") {
            // The star adds every method but does not end the loop: the pieces after it are still
            // checked, and an unknown one still refuses the whole value.
            mask |= AllMethodsMask;
        } else if (const PixelMethodRow* row = FindChoice(PixelMethodTable, piece)) {
            mask |= MethodBit(row->value);
        } else {
            RefuseOption(result, -1, "Unrecognized method: %s\n", piece.c_str());
            return;
        }
    }
    // Reached for "" or "," and the like. Unlike an unknown name, this prints its message without
    // requesting an exit, so the run continues with MostUsed alone.
    if (!anyPiece) {
        std::fputs("framefuse: Error: No pixel method defined\n", stderr);
        mask = MethodBit(PixelMethod::MostUsed);
    }
    s.pixels.PixelMethods = mask;
}

// A refused name leaves the setting as it was; the run ends before it is used.
void HandleBackgroundMethod(const std::string& arg, PixelMethod& setting, OptionResult& result) {
    // The whole value is looked up as one name, since a background has a single method; there is
    // no splitting at commas as in HandleMethod. The caller passes the field to set, which lets
    // --bgmethod, --bgmethod0 and --bgmethod1 share this code.
    const PixelMethodRow* row = FindChoice(PixelMethodTable, arg);
    if (row && !row->animated) {
        setting = row->value;
        return;
    }
    // A row found here must be an animated one, because the others returned above; the null case
    // is a name the table does not know. The two get different messages so the user can tell a
    // misspelling from an unsuitable method.
    if (row)
        RefuseOption(result, -1, "Background pixel method cannot be animated. Bad choice: %s\n", arg.c_str());
    else
        RefuseOption(result, -1, "Unrecognized method: %s\n", arg.c_str());
}

void HandleRefScale(const char* arg, Settings& s, OptionResult& result) {
    // The pair is read into locals so that a half-read or out-of-range value never reaches the
    // settings.
    unsigned x = 0, y = 0;
    // Both numbers are required: "8" converts only one and is refused. The upper bound also
    // catches negative input, since %u reads "-1" as a huge unsigned number. Zero is refused for
    // either axis.
    if (std::sscanf(arg, "%u,%u", &x, &y) == 2 && x >= 1 && x <= 1024 && y >= 1 && y <= 1024) {
        s.align.RefScale.x = x;
        s.align.RefScale.y = y;
        return;
    }
    // A refused value puts both axes back to the default of 32, also when an earlier -r had set
    // something else.
    s.align.RefScale.x = s.align.RefScale.y = 32;
    RefuseOption(result, 1, "Invalid parameter to -r: %s\n", arg);
}

void HandleForceAlign(const std::string& arg, Settings& s, OptionResult& result) {
    ForceAlignRequest request;
    // The whole value is parsed before anything is assigned, so a mistake in its last part does
    // not leave the first ranges forced.
    if (!ParseForceAlign(arg, request)) {
        RefuseOption(result, 1, "Bad value for --forcealign: %s.\n", arg.c_str());
        return;
    }
    // One value can list several frame ranges, and all of them receive the same x and y offset.
    for (const auto& range : request.ranges)
        s.align.ForcedAlignments.assign(range.first, range.second, request.x, request.y);
}

// Tells four cases apart: "--deltae" alone gives a null argument and CIE76, "--deltae=" an empty
// one and RGB, a name from the table its method, and all other text is kept as a formula. Nothing
// is refused here, because a word that matches no row may be a formula.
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
        // Method and formula are set together. The early return is needed because the common
        // ending of the other cases clears the formula that was just stored.
        s.colorDiff.DeltaEMethod = DeltaEMethod::Formula;
        s.colorDiff.DeltaEFormula = arg;
        return;
    }
    // A later built-in choice overrides an earlier formula.
    s.colorDiff.DeltaEFormula.clear();
}

// Strips any run of channel prefixes and gives the remaining text to each channel named. For
// "r=g=x/2" the loop sets red and green, stops at pos 4, and both receive "x/2" while blue keeps
// what it had.
void HandleTransform(const std::string& arg, Settings& s) {
    bool red = false, green = false, blue = false;
    size_t pos = 0;
    for (;; pos += 2) {
        // pos can reach the end of the string but not pass it, because it moves on by two only
        // after two characters matched. At the end substr returns an empty string, which matches
        // no prefix and ends the loop; beyond the end it would throw.
        const std::string prefix = arg.substr(pos, 2);
        if (prefix == "r=") red = true;
        else if (prefix == "g=") green = true;
        else if (prefix == "b=") blue = true;
        else break;
    }
    const std::string text = arg.substr(pos);
    // A named channel is replaced by the latest option that names it.
    if (red) s.transform.TransformRed = text;
    if (green) s.transform.TransformGreen = text;
    if (blue) s.transform.TransformBlue = text;
    // Without a prefix the text is appended, so the pieces of several such options join into one
    // formula in command-line order.
    if (!red && !green && !blue) s.transform.TransformFormula += text;
}

// Four decimal digit strings (each may be empty) separated by three commas.
void HandlePadding(const std::string& arg, Settings& s, OptionResult& result) {
    // The pointers stand in the order in which the value lists its numbers (top, bottom, left,
    // right), so the loop index picks both the piece and the field it goes to.
    int* margins[4] = {&s.output.Padding.top, &s.output.Padding.bottom, &s.output.Padding.left,
                       &s.output.Padding.right};
    // All four are cleared before reading, so nothing of an earlier --padding remains, even if
    // this value is refused halfway.
    for (int* m : margins) *m = 0;
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        // ReadDigits moves pos past the digits it reads. For "8,,4,4" pos stops at 1, 2, 4 and 6:
        // three times on a comma, the second time without having read a digit, and at last on the
        // end of the string.
        const DigitRun run = ReadDigits(arg, pos);
        // The margins are int fields; a number above INT_MAX would not survive the cast below.
        if (run.overflow || run.value > INT_MAX) {
            RefuseOption(result, 1, "Invalid parameter to --padding: %s.\n", arg.c_str());
            return;
        }
        *margins[i] = static_cast<int>(run.value);
        const bool last = i == 3;
        // The first three numbers must be followed by a comma and the fourth by the end of the
        // string. "1,2,3" fails at the third, where pos is already 5, the length; "1,2,3,4,5"
        // fails at the fourth, with text left over. The length is tested before arg[pos] is read.
        if (last ? pos != arg.size() : (pos >= arg.size() || arg[pos] != ',')) {
            RefuseOption(result, 1, "Invalid parameter to --padding: %s.\n", arg.c_str());
            return;
        }
        // Steps over the comma, so that the next number is read from its first digit.
        ++pos;
    }
}

// For the handlers that take a std::string: building one from a null pointer is undefined
// behaviour, so a null argument becomes the empty string.
std::string Text(const char* arg) { return arg ? arg : ""; }

void OnLoopLength(const char* arg, Settings& s, OptionResult& result) {
    const long value = std::strtol(arg, nullptr, 10);
    // strtol returns 0 for "0" and also for text without a number, so this one test refuses both.
    // The field is set to 1 all the same, so it does not hold a zero length.
    if (value == 0) {
        s.pixels.LoopLength = 1;
        RefuseOption(result, 1, "Bad loop length: %ld\n", value);
    } else {
        s.pixels.LoopLength = static_cast<unsigned>(value);
    }
}

void OnMotionBlur(const char* arg, Settings& s, OptionResult& result) {
    const long value = std::strtol(arg, nullptr, 10);
    // Zero is accepted here, unlike for the loop length; only a negative length is refused, and
    // the field then goes to 0.
    if (value < 0) {
        s.pixels.MotionBlurLength = 0;
        RefuseOption(result, 1, "Bad motion blur length: %ld\n", value);
    } else {
        // Negative values are gone by now, so only the upper end needs the clamp: where long is
        // wider than int, 3000000000 is stored as INT_MAX.
        s.pixels.MotionBlurLength = value > INT_MAX ? INT_MAX : static_cast<int>(value);
    }
}

// arg is used without a null test here and in the other handlers whose rows say required_argument:
// the scanner reports a missing argument itself and returns '?', which reaches no handler.
void OnMaskMethod(const char* arg, Settings& s, OptionResult& result) {
    if (const auto* row = FindChoice(MaskMethodTable, arg))
        s.input.MaskMethod = row->value;
    else
        RefuseOption(result, 1, "Unrecognized method: %s\n", arg);
}

void OnMotionRange(const char* arg, Settings& s, OptionResult& result) {
    auto& range = s.align.MotionVectorRange;
    // The numbers go straight into the settings as they are read. "-4,0,4,0" fills xmin, ymin,
    // xmax and ymax in that order; "-4,0" is refused, but xmin and ymin have been overwritten by
    // then, so the settings are not to be used after the refusal.
    if (std::sscanf(arg, "%d,%d,%d,%d", &range.xmin, &range.ymin, &range.xmax, &range.ymax) != 4)
        RefuseOption(result, 1, "Invalid parameter to -a: %s\n", arg);
}

void OnGif(const char* arg, Settings& s, OptionResult& result) {
    // The argument is optional and getopt_long takes it only when attached: "--gif=never" passes
    // "never", while "--gif never" passes null, which means Always, and leaves "never" among the
    // input files.
    if (!arg)
        s.GifMode = GifMode::Always;
    else if (const auto* row = FindChoice(GifModeTable, arg))
        s.GifMode = row->value;
    else
        RefuseOption(result, 1, "Invalid parameter to --gif: %s. Allowed values: %s\n", arg, GifModeNames().c_str());
}

// The delay field of a GIF frame holds 16 bits.
constexpr uint64_t LongestDelay = 65535;

void OnDelay(const char* arg, Settings& s, OptionResult& result) {
    const std::string text = arg;
    size_t pos = 0;
    const DigitRun run = ReadDigits(text, pos);
    // Stricter than the strtol handlers: the value must consist of digits from start to end. "5x"
    // stops at pos 1 of 2 and is refused, "-5" has no leading digit, and "0" fails the lower
    // bound.
    if (run.digits == 0 || pos != text.size() || run.value < 1 || run.value > LongestDelay) {
        // The limit is a 64-bit constant, and a variadic call does not convert it to what %u
        // expects; hence the cast.
        RefuseOption(result, 1, "Invalid parameter to --delay: %s. Allowed values: 1..%u\n", arg,
                     static_cast<unsigned>(LongestDelay));
        return;
    }
    s.output.FrameDelay = static_cast<unsigned>(run.value);
}

void OnGamma(const char* arg, Settings& s, OptionResult& result) {
    const double value = std::strtod(arg, nullptr);
    // Written as the range that is accepted, so everything else falls to the refusal: text without
    // a number, which strtod reads as 0, and also a NaN, which fails both comparisons.
    if (value > 0.0 && value <= 50.0) {
        s.colorDiff.Gamma = value;
    } else {
        // Falls back to 1.0, the default that the help states.
        s.colorDiff.Gamma = 1.0;
        RefuseOption(result, 1, "Bad dither gamma parameter: %g. Valid range: > 0\n", value);
    }
}

// A refused pattern leaves the earlier one in place.
void OnOutput(const char* arg, Settings& s, OptionResult& result) {
    // The pattern becomes a format later; only patterns whose conversions
    // fit our three arguments are taken.
    if (IsValidOutputPattern(arg))
        s.output.OutputPattern = arg;
    else
        RefuseOption(result, 1, "Invalid output pattern: %s\n", arg);
}

void OnZoomable(const char* arg, Settings& s, OptionResult& result) {
    // Only an empty name is refused at this point, as in "--zoomable="; the directory itself is
    // not looked at here.
    if (*arg)
        s.output.ZoomableDirectory = arg;
    else
        RefuseOption(result, 1, "Invalid directory for --zoomable: %s\n", arg);
}

// Every option once, in the order of the help: its names, its handler, and
// the texts the help levels show of it. The scanner's short-option string and
// long-option array are generated from these rows, in this order.
constexpr unsigned LongAndFull = LongHelp | FullHelp;
// The level bits are 1, 2 and 4, so this is 7 and LongAndFull is 6.
constexpr unsigned AllLevels = ShortHelp | LongHelp | FullHelp;

// Letters and names must be unique, since the dispatch takes the first row with a matching code.
// Rows can be moved within their group without renumbering, because the codes are computed from
// the position. Names, texts and helpAfter that a row omits become null or zero. The lambdas must
// not capture anything, or they would no longer convert to the plain function pointer of
// OptionHandler.
const OptionRow kOptions[] = {
    {{"help"}, 'h', no_argument, [](const char*, Settings&, OptionResult& r) { PrintHelp(0); r.exitRequested = true; },
     HelpGroup::General,
     {{{ShortHelp, " --help, -h\n     Short help on usage. Use --longhelp or --fullhelp for more/all options.\n"},
       {LongAndFull, " --help, -h\n     Short help on usage\n"}}}},
    {{"longhelp"}, 0, no_argument,
     [](const char*, Settings&, OptionResult& r) { PrintHelp(1); r.exitRequested = true; },
     HelpGroup::General, {{{LongAndFull, " --longhelp\n     List most commandline options\n"}}}},
    {{"fullhelp"}, 0, no_argument,
     [](const char*, Settings&, OptionResult& r) { PrintHelp(2); r.exitRequested = true; },
     HelpGroup::General,
     {{{LongAndFull, " --fullhelp\n     List all commandline options and detailed help on usage\n"}}}},
    // Presets are expanded in place before the scanner runs (presets.h).
    {{"preset"}, 0, required_argument, nullptr, HelpGroup::General,
     {{{FullHelp, " --preset <name>\n     Select preset (one of the following):\n"}}}, PrintPresetSummary},
    {{"version"}, 'V', no_argument,
     [](const char*, Settings&, OptionResult& r) { PrintVersion(); r.exitRequested = true; },
     HelpGroup::General, {{{LongAndFull, " --version, -V\n     Displays version information\n"}}}},
    {{"verbose"}, 'v', no_argument, [](const char*, Settings& s, OptionResult&) { ++s.Verbosity; }, HelpGroup::General,
     {{{LongAndFull, " --verbose, -v\n     Increase verbosity\n"}}}},

    {{"mask"}, 'm', required_argument, [](const char* a, Settings& s, OptionResult&) { HandleMaskOption(Text(a), s); },
     HelpGroup::Canvas, {{{FullHelp, " --mask, -m <defs>\n     Define a mask, see instructions below\n"}}}},
    {{"maskmethod"}, 'u', required_argument, OnMaskMethod, HelpGroup::Canvas,
     {{{FullHelp, " --maskmethod, -u <value>\n"
                  "     Specify how the masked content will be hidden, see instructions below\n"}}}},
    {{"method"}, 'p', required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleMethod(Text(a), s, r); },
     HelpGroup::Canvas,
     {{{ShortHelp | LongHelp, " --method, -p <mode>\n"
                              "     Select pixel type (average/actionavg/mostused/changelog/loopingavg)\n"
                              "     See full help for details.\n"},
       {FullHelp, " --method, -p <mode>\n     Select pixel type, see below\n"}}}},
    {{"looplength"}, 'l', required_argument, OnLoopLength, HelpGroup::Canvas,
     {{{AllLevels, " --looplength, -l <int>\n     Set loop length for the LOOPINGxx modes\n"}}}},
    {{"motionblur"}, 'B', required_argument, OnMotionBlur, HelpGroup::Canvas,
     {{{LongAndFull, " --motionblur, -B <int>\n     Set motion blur length for animated modes\n"}}}},
    {{"firstlast"}, 'f', required_argument,
     [](const char* a, Settings& s, OptionResult&) { s.pixels.FirstLastLength = ReadInt(a); }, HelpGroup::Canvas,
     {{{FullHelp, " --firstlast, -f <int>\n     Set threshold for xxNMOST modes\n"}}}},
    {{"yuv"}, 'y', no_argument, [](const char*, Settings& s, OptionResult&) { s.UseYUV = true; }, HelpGroup::Canvas,
     {{{FullHelp, " --yuv, -y\n"
                  "     Specifies that average-colors are to be calculated in the YUV\n"
                  "     colorspace rather than the default RGB colorspace.\n"}}}},

    {{"bgmethod"}, 'b', required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleBackgroundMethod(Text(a), s.pixels.BgMethod, r); },
     HelpGroup::Aligning, {{{LongAndFull, " --bgmethod, -b <mode>\n     Select pixel type for alignment tests\n"}}}},
    {{"bgmethod0"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) {
         // Noted before the name is checked, so a refused name counts as given too. The setting
         // alone could not tell a method the user typed from a default of the same value.
         r.bgmethod0Given = true;
         HandleBackgroundMethod(Text(a), s.pixels.BgMethod0, r);
     },
     HelpGroup::Aligning,
     {{{FullHelp, " --bgmethod0 <mode>\n     Explicit pixel mode for ChangeLog background before camera comes\n"}}}},
    {{"bgmethod1"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) {
         // Kept apart from the flag of --bgmethod0, so giving one of the two options does not
         // count as giving the other.
         r.bgmethod1Given = true;
         HandleBackgroundMethod(Text(a), s.pixels.BgMethod1, r);
     },
     HelpGroup::Aligning,
     {{{FullHelp, " --bgmethod1 <mode>\n     Explicit pixel mode for ChangeLog background after camera leaves\n"}}}},
    {{"refscale"}, 'r', required_argument, HandleRefScale, HelpGroup::Aligning,
     {{{LongAndFull, " --refscale, -r <x>,<y>\n     Change the grid size that controls\n"
                     "     how many samples are taken from the background image\n"
                     "     for comparing with the input image, for image alignment.\n"
                     "     Smaller grid = more accurate but slower aligning.\n     Default: -r32,32\n"
                     "     Set to e.g. -r8,8 if you experience misalignment problems.\n"}}}},
    {{"mvrange"}, 'a', required_argument, OnMotionRange, HelpGroup::Aligning,
     {{{LongAndFull, " --mvrange, -a <xmin>,<ymin>,<xmax>,<ymax>\n     Change the limits of motion vectors.\n"
                     "     Default: -9999,-9999,9999,9999\n"
                     "     Example: --mvrange -4,0,4,0 specifies that the screen may\n"
                     "     only scroll horizontally and by 4 pixels at most per frame.\n"}}}},
    {{"noalign"}, 0, no_argument, [](const char*, Settings& s, OptionResult&) { s.align.AutoAlign = false; },
     HelpGroup::Aligning,
     {{{AllLevels, " --noalign\n     Disable automatic image aligner. Useful if you only want to\n"
                   "     utilize the dithering and quantization features of framefuse,\n"
                   "     or your images simply don't happen to form a nice 2D map.\n"
                   "     This option is identical to --forcealign 0-N=0,0 where N=movie length.\n"}}}},
    {{"nofastalign"}, 0, no_argument, [](const char*, Settings& s, OptionResult&) { s.align.NoFastAlign = true; },
     HelpGroup::Aligning,
     {{{FullHelp, " --nofastalign\n     When aligning, always use the entire picture even when the heuristics\n"
                  "     detects that the last frame would probably work as a good and fast\n"
                  "     reference frame.\n"}}}},
    {{"forcealign"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleForceAlign(Text(a), s, r); }, HelpGroup::Aligning,
     {{{LongAndFull, " --forcealign <frame>[-<frame2>][,<...>]=<xoffset>,<yoffset>\n"
                     "     Override automatic alignment. You can force the given frame(s)\n"
                     "     placed at the particular offset, relative to the previous frame.\n"}}}},

    {{"output"}, 'o', required_argument, OnOutput, HelpGroup::Output,
     {{{ShortHelp, " --output, -o <filename/pattern>\n"
                   "     Output to given filename. The filename may also be a pattern. (See longhelp for details.)\n"},
       {LongAndFull, " --output, -o <filename/pattern>\n"
                     "     Output to given filename. The filename may also be a pattern.\n"
                     "     The default value is \"%%2$s-%1$04u.%3$s\".\n"
                     "        %%2$s gets replaced with pixel method name (such as \"Average\") or \"tile\".\n"
                     "        %%3$s gets replaced with \"gif\" or \"png\" depending on output format.\n"
                     "        %%1$04u gets replaced with a sequential frame number, padded to 4 zero digits.\n"}}}},
    {{"gif"}, 'g', optional_argument, OnGif, HelpGroup::Output,
     {{{LongAndFull, " --gif, -g [=always|=never|=auto]\n     Control how GIF files are saved. Always/never/auto.\n"
                     "     In automatic mode (default), GIF is selected for animations\n"
                     "             if quantization was configured, PNG otherwise.\n"
                     "     Default: auto. --gif without parameter defaults to always.\n"
                     "     See below on details on when and how GIF files are written\n"
                     "     depending on this option.\n"}}}},
    {{"delay"}, 0, required_argument, OnDelay, HelpGroup::Output,
     {{{LongAndFull, " --delay <hundredths>\n     Set how long each frame of an animated file is shown.\n"
                     "     An animated method writes one animated GIF or WebP file\n"
                     "     when the output pattern has no frame number.\n"
                     "     Default: 2 (1/50 s). Numbered frame files are not affected.\n"}}}},
    {{"quantize"}, 'Q', required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleQuantizeOption(Text(a), s, r); }, HelpGroup::Output,
     {{{ShortHelp, " --quantize, -Q <method>,<num_colors> or <file> or <R>x<G>x<B>[x<I>]\n"
                   "     Reduce/load/synthesize palette. See full help for details.\n"},
       {LongHelp, " --quantize, -Q <method>,<num_colors>\n"
                  "     Reduce palette using method (diversity/neuquant). See full help for details.\n"
                  " --quantize, -Q <file>\n     Load palette from the given file (PNG or GIF, must be paletted)\n"
                  " --quantize, -Q <R>x<G>x<B>[x<I>]\n"
                  "     Set a regular RGB palette with given dimensions (e.g. 6x8x5).\n"},
       {FullHelp, " --quantize, -Q <method>,<num_colors>\n     Reduce palette, see instructions below\n"
                  " --quantize, -Q <file>\n     Load palette from the given file (PNG or GIF, must be paletted)\n"
                  " --quantize, -Q <R>x<G>x<B>[x<I>]\n     Set a regular RGB palette with given dimensions.\n"
                  "     Examples: -Q2x2x2 (8 color RGB extremes)\n"
                  "               -Q6x6x6 (so called web-safe palette)\n"
                  "               -Q6x8x5, -Q6x7x6, -Q8x8x4, -Q7x9x4 (some ~256 color palettes)\n"
                  "               -Q2x2x2x2 (8 color RGB extremes at 2 intensity levels)\n"}}}},
    {{"dithmethod"}, 'D', required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDitherMethodOption(Text(a), s, r); }, HelpGroup::Output,
     {{{ShortHelp | LongHelp, " --dithmethod, -D <method>[,<method>]\n"
                              "     Select dithering method(s) (kv/v2/floyd). See full help for details.\n"},
       {FullHelp, " --dithmethod, -D <method>[,<method>]\n     Select dithering method (see full help)\n"}}}},
    {{"ditherror", "de"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDitherErrorOption(Text(a), s, r); }, HelpGroup::Output,
     {{{FullHelp, " --ditherror, --de <float>\n     Set error multiplication value for the dithering algorithm.\n"
                  "     0.0 = disable dithering. 1.0 = full dithering.\n"
                  "     Usable values lie somewhere in between. Default: 1.0\n"}}}},
    {{"dithmatrix", "dm"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDitherMatrixOption(Text(a), s, r); }, HelpGroup::Output,
     {{{LongAndFull, " --dithmatrix, --dm <x>,<y>[<,time>]\n     Set the Bayer matrix size to be used in dithering.\n"
                     "     Common values include 2x2, 4x4 and 8x8. Default: 8x8x1.\n"}}}},
    {{"dithcount", "dc"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDithCountOption(Text(a), s, r); }, HelpGroup::Output,
     {{{FullHelp, " --dithcount, --dc <int>\n     Set maximum number of palette colors to use in dithering\n"
                  "     of an uniform color area of the source picture.\n     Value 1 disables dithering.\n"
                  "     This number should not be made larger than x*y*time.\n"
                  "     Default: 32 or x*y*time, whichever is smaller.\n"}}}},
    {{"dithcombine", "dr", "dithcontrast"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandleDithCombineOption(Text(a), s, r); }, HelpGroup::Output,
     {{{FullHelp, " --dithcombine, --dr <float>[,<combinationlimit>[,<changeslimit>]]]\n"
                  "     Set the maximum contrast between two or more color items\n"
                  "     that are pre-selected for combined candidates for dithering.\n"
                  "     The value must be in range 0..3. Default value: 1.\n     See details below.\n"}}}},
    {{"deltae", "cie"}, 0, optional_argument, [](const char* a, Settings& s, OptionResult&) { HandleDeltaE(a, s); },
     HelpGroup::Output,
     {{{LongHelp, " --deltae, --cie [=<type>|=<formula>]\n"
                  "     Select color comparison method (rgb/76/94/2000/cmc/bfd).\n"
                  "     See full help for details.\n"},
       {FullHelp, " --deltae, --cie [=<type>|=<formula>]\n"
                  "     Select color comparison method, see below for details.\n"}}}},
    {{"gamma"}, 'G', required_argument, OnGamma, HelpGroup::Output,
     {{{AllLevels, " --gamma [=<value>]\n     Select gamma to use in dithering. Default: 1.0\n"}}}},
    {{"padding", "margin", "border"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult& r) { HandlePadding(Text(a), s, r); }, HelpGroup::Output,
     {{{FullHelp, " --padding <top>,<bottom>,<left>,<right>\n     Add a fixed-size margin to each image frame.\n"}}}},
    {{"transform"}, 0, required_argument,
     [](const char* a, Settings& s, OptionResult&) { HandleTransform(Text(a), s); }, HelpGroup::Output,
     {{{FullHelp, " --transform { r= | g= | b= }<function>\n"
                  "     Transform red, green and blue color channel values according\n"
                  "     to the given mathematical function. See details below.\n"}}}},
    {{"zoomable"}, 0, required_argument, OnZoomable, HelpGroup::Output,
     {{{AllLevels, " --zoomable <directory>\n     Also write each still picture as a zoomable map of 256x256 tiles\n"
                   "     and a web page to view them (index.html) into the directory.\n"}}}},
};

// The code the scanner returns for a row: its letter, or a number above
// every character for the rows without one.
constexpr int FirstLongOnlyCode = 256;

// The link between scanner and dispatch: both sides must take their codes from here. "help" gives
// 'h', which is 104, and "longhelp", at index 1 and without a letter, gives 257. Starting at 256
// keeps the numbered rows clear of the letters and of the '?' that getopt_long returns for errors.
int CodeOf(size_t row) { return kOptions[row].letter ? kOptions[row].letter : FirstLongOnlyCode + static_cast<int>(row); }

// The two inputs of getopt_long. The entries of longOptions point at the name literals in
// kOptions, which live as long as the program, so nothing here owns them.
struct ScannerTables {
    std::string shortOptions;
    std::vector<option> longOptions;
};

// Built on the first call and kept unchanged for the rest of the program, so the pointers taken
// from it on each turn of the scan loop stay valid. For the present rows the short string is
// "hVvm:u:p:l:B:f:yb:r:a:o:g::Q:D:G:".
const ScannerTables& Scanner() {
    static const ScannerTables tables = [] {
        ScannerTables t;
        for (size_t i = 0; i < std::size(kOptions); ++i) {
            const OptionRow& row = kOptions[i];
            // Leaves out --preset, which has been replaced by its options before the scanner sees
            // the arguments.
            if (!row.handle) continue;
            if (row.letter) {
                t.shortOptions += row.letter;
                // The getopt notation: one colon for a required argument, which may be attached or
                // be the next word, two for an optional one, which must be attached. The colons
                // have to follow their letter directly.
                if (row.argument == required_argument) t.shortOptions += ':';
                if (row.argument == optional_argument) t.shortOptions += "::";
            }
            // Every alias gets an entry of its own with the code of the row, so "--de" and
            // "--ditherror" reach the same handler. The null third field makes getopt_long return
            // that code instead of storing it in a variable.
            for (const char* name : row.names)
                if (name) t.longOptions.push_back({name, row.argument, nullptr, CodeOf(i)});
        }
        // getopt_long is given no length and stops at this all-zero entry; without it the search
        // would run past the end of the vector.
        t.longOptions.push_back({nullptr, 0, nullptr, 0});
        return t;
    }();
    return tables;
}

void HandleOption(int code, const char* arg, Settings& settings, OptionResult& result) {
    // Compares against the same codes that Scanner() handed out. The test of the handler comes
    // before the call through it, as the preset row has none.
    for (size_t i = 0; i < std::size(kOptions); ++i)
        if (CodeOf(i) == code && kOptions[i].handle) return kOptions[i].handle(arg, settings, result);
    // Anything else ('?', ':'): an unknown option or a missing argument,
    // which the scanner has reported.
}

}  // namespace

// Hands out a view of the static table without copying it, valid for the whole run. It includes
// the preset row that the scanner skips, since the help has to list it.
OptionRows AllOptionRows() { return {kOptions, std::size(kOptions)}; }

// Copies the arguments, expands the presets, lets getopt_long walk the outcome and collects what
// is left as input files. Handlers run in command-line order, so for settings that are simply
// assigned the last option wins. A refusal does not cut the scan short: the caller has to look at
// result.exitRequested before using the settings.
ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    ParsedCommandLine parsed;
    std::vector<std::string> original;
    // The scanner's own messages are prefixed with the program name; use
    // ours rather than however the program was invoked.
    original.push_back("framefuse");
    // Starts at 1 because the fixed name above takes the place of argv[0].
    for (int i = 1; i < argc; ++i) original.push_back(argv[i]);
    // args owns the text that the pointers below refer to, so it must not grow or be altered until
    // the scan and the copying of the file names are done.
    std::vector<std::string> args = ExpandPresets(original, parsed.result);

    // getopt_long permutes the pointer array; the strings stay in `args`.
    std::vector<char*> pointers;
    // getopt_long wants pointers to writable characters, which c_str() does not give; &a[0] does,
    // and the text behind it ends in a null character. Iterating by reference matters: the address
    // of a copy would dangle after each turn.
    for (std::string& a : args) pointers.push_back(&a[0]);
    // Mirrors argv, which ends in a null pointer. The count below is taken from args and therefore
    // leaves this entry out, as argc does.
    pointers.push_back(nullptr);
    const int count = static_cast<int>(args.size());

    optind = 0;  // full reinitialisation, so the parser can run more than once
    // Lets getopt_long print its own messages for unknown options and missing arguments;
    // HandleOption relies on that and stays silent about them.
    opterr = 1;
    for (;;) {
        // The last argument, which would receive the index of the long option, can be null because
        // the returned code already identifies the row.
        const int code = getopt_long(count, pointers.data(), Scanner().shortOptions.c_str(),
                                     Scanner().longOptions.data(), nullptr);
        if (code == -1) break;
        // optarg points into args, which ends with this function, so a handler that keeps the text
        // has to copy it. It is null for options without an argument.
        HandleOption(code, optarg, parsed.settings, parsed.result);
    }
    // While scanning, getopt_long moves the words that are not options to the end, keeping their
    // order. With "framefuse a.png -v b.png" the array ends up as framefuse, -v, a.png, b.png and
    // optind is 2, so both files are collected.
    for (int i = optind; i < count; ++i) parsed.files.emplace_back(pointers[i]);
    return parsed;
}
