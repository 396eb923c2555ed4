// The colour transformation of --transform: the three channel formulas are
// checked, merged into one formula ending in make_rgb (a text used for
// several channels is computed once), compiled, optimised and analysed for
// the variables it really uses, so the writers can cache its results.
#include "input/transform.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <fparser.hh>

#include "core/formula_nesting.h"
#include "core/formula_per_thread.h"
#include "core/pixel_word.h"
#include "input/formula_make_rgb.h"

namespace {

// The variables of every parse and evaluation, in this order.
const char* const kVariables = "r,g,b,frameno,x,y";

void SetUpTransformParser(FunctionParser& parser) {
    parser.AddConstant("pi", 3.141592653589793);
    parser.AddConstant("e", 2.718281828459045);
    parser.AddFunction("make_rgb", MakeRgbFunction, 3);
}

// Prints the library's message and the text with a caret under the error.
void ReportParseError(const char* which, const char* message, const std::string& text, int position) {
    std::fprintf(stderr, "Parse error (%s) in %scolor formula:\n%s\n%*s\n", message, which, text.c_str(),
                 position + 1, "^");
}

// The formula library offers no byte code listing, so the verbose listing
// shows the expression that was compiled.
void PrintCompiledFormula(const char* heading, const std::string& formula) {
    std::printf("%s\n", heading);
    std::fflush(stdout);
    std::printf("  expression: %s\n  (no byte code listing available from the formula library)\n",
                formula.c_str());
    std::fflush(stdout);
}

// Builds the merged formula: shared definitions first, then make_rgb of the
// three channels, where a channel text repeated in another channel is
// defined once as framefuse_R or framefuse_G.
std::string MergeFormula(const TransformSettings& s) {
    const bool sameGR = s.TransformGreen == s.TransformRed;
    const bool sameBR = s.TransformBlue == s.TransformRed;
    const bool sameBG = s.TransformBlue == s.TransformGreen;
    std::string merged = s.TransformFormula;
    std::string red = s.TransformRed, green = s.TransformGreen, blue = s.TransformBlue;
    if (sameGR || sameBR) {
        merged += "framefuse_R:=(" + red + ");";
        red = "framefuse_R";
        if (sameGR) green = "framefuse_R";
    }
    if (!sameGR && sameBG) {
        merged += "framefuse_G:=(" + green + ");";
        green = "framefuse_G";
    }
    if (sameBR)
        blue = "framefuse_R";
    else if (sameBG)
        blue = "framefuse_G";
    return merged + "make_rgb(" + red + "," + green + "," + blue + ")";
}

// A parse without one of the variables fails exactly when the formula uses it.
struct DependencyCheck {
    const char* variablesWithoutOne;
    const char* message;
};
const DependencyCheck kDependencyChecks[3] = {
    {"r,g,b,frameno,y", " - Found out that it %s on the X coordinate\n"},
    {"r,g,b,frameno,x", " - Found out that it %s on the Y coordinate\n"},
    {"r,g,b,x,y", " - Found out that it %s on the frame number\n"},
};

}  // namespace

uint32_t FormulaValueBits(double value) {
    // Written as a range test that NaN fails, so no undefined conversion is reached.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

void ColourTransform::Setup(const TransformSettings& s) {
    active_ = usesX_ = usesY_ = usesFrame_ = false;

    // Each channel on its own first, so an error points into the text the
    // user wrote for that channel (counted from the start of the common text).
    struct Channel {
        const char* name;
        const std::string& formula;
    };
    const Channel channels[] = {{"red ", s.TransformRed}, {"green ", s.TransformGreen}, {"blue ", s.TransformBlue}};
    bool failed = false;
    for (const Channel& channel : channels) {
        const std::string text = s.TransformFormula + channel.formula;
        // Nested too deeply, the text would overflow the stack of the
        // library's parser; the merged formula adds only two levels to it.
        const int tooDeep = FormulaTooDeepAt(text);
        if (tooDeep >= 0) {
            ReportParseError(channel.name, FormulaNestingMessage().c_str(), text, tooDeep);
            failed = true;
            continue;
        }
        FunctionParser parser;
        SetUpTransformParser(parser);
        const int position = parser.Parse(text, kVariables);
        if (position >= 0) {
            ReportParseError(channel.name, parser.ErrorMsg(), text, position);
            failed = true;
        }
    }
    if (failed) return;

    const std::string merged = MergeFormula(s);
    FunctionParser parser;
    SetUpTransformParser(parser);
    const int position = parser.Parse(merged, kVariables);
    if (position >= 0) {
        ReportParseError("", parser.ErrorMsg(), merged, position);
        return;
    }
    if (s.TransformRed == "r" && s.TransformGreen == "g" && s.TransformBlue == "b") return;

    active_ = true;
    if (s.Verbosity >= 1) std::printf("Merged color transformation formula: %s\n", merged.c_str());
    if (s.Verbosity >= 3) PrintCompiledFormula("Bytecode before optimization:", merged);
    parser.Optimize();
    parser.Optimize();
    if (s.Verbosity >= 3) PrintCompiledFormula("Bytecode after optimization:", merged);
    formula_.Assign(parser);

    bool* const flags[3] = {&usesX_, &usesY_, &usesFrame_};
    for (int i = 0; i < 3; ++i) {
        FunctionParser probe;
        SetUpTransformParser(probe);
        *flags[i] = probe.Parse(merged, kDependencyChecks[i].variablesWithoutOne) >= 0;
    }
    if (s.Verbosity >= 2)
        for (int i = 0; i < 3; ++i)
            std::printf(kDependencyChecks[i].message, *flags[i] ? "depends" : "doesn't depend");
    std::fflush(stdout);
}

uint32_t ColourTransform::Apply(uint32_t word, unsigned frameno, unsigned x, unsigned y) const {
    if (!active_) return word;
    const double variables[6] = {double(RedOf(word)), double(GreenOf(word)), double(BlueOf(word)),
                                 double(frameno),     double(x),             double(y)};
    return FormulaValueBits(formula_.Eval(variables)) | (word & 0xFF000000u);
}
