// The user colour-difference formula. Its variables are, for each colour,
// the channel bytes / 255 (no gamma), the alpha / 127, the luma / 255000
// and the L*a*b* values with chroma and hue; the value is used unchanged.
#include "color/delta_e_formula.h"

#include <cstdio>

#include <fparser.hh>

#include "color/gamma.h"
#include "core/formula_nesting.h"
#include "core/formula_per_thread.h"

namespace {

const char* const kVariables = "R1,G1,B1,A1,luma1,L1,a1,b1,C1,h1,R2,G2,B2,A2,luma2,L2,a2,b2,C2,h2";

// The one process-wide value of the formulas: the library calls native
// functions without user data, so g and ug cannot be told the gamma of the
// formula they belong to. It is written when a formula is compiled, before
// any comparison runs; the compiled formula itself belongs to its run.
double gFormulaGamma = 1.0;
double FormulaG(const double* x) { return g(x[0], gFormulaGamma); }
double FormulaUg(const double* x) { return ug(x[0], gFormulaGamma); }

void PutColor(double* v, const ColorInfo& c) {
    v[0] = ((c.word >> 16) & 0xFF) / 255.0;
    v[1] = ((c.word >> 8) & 0xFF) / 255.0;
    v[2] = (c.word & 0xFF) / 255.0;
    v[3] = (c.word >> 24) / 127.0;
    v[4] = c.luma / 255000.0;
    v[5] = c.L;
    v[6] = c.aStar;
    v[7] = c.bStar;
    v[8] = c.C;
    v[9] = c.h;
}

}  // namespace

bool DeltaEFormula::Compile(const std::string& text, double gamma) {
    gFormulaGamma = gamma;
    FunctionParser parser;
    parser.AddConstant("pi", 3.141592653589793);
    parser.AddConstant("e", 2.718281828459045);
    parser.AddFunction("g", FormulaG, 1);
    parser.AddFunction("ug", FormulaUg, 1);
    parser.AddConstant("gamma", gamma);
    // Nested too deeply, the text would overflow the stack of the parser.
    const int tooDeep = FormulaTooDeepAt(text);
    const int position = tooDeep >= 0 ? tooDeep : parser.Parse(text, kVariables);
    if (position >= 0) {
        std::fprintf(stderr, "Parse error (%s) in color difference formula:\n%s\n%*s\n",
                     tooDeep >= 0 ? FormulaNestingMessage().c_str() : parser.ErrorMsg(), text.c_str(), position + 1,
                     "^");
        return false;
    }
    parser.Optimize();
    compiled_.Assign(parser);
    return true;
}

double DeltaEFormula::Evaluate(const ColorInfo& first, const ColorInfo& second) const {
    double variables[20];
    PutColor(variables, first);
    PutColor(variables + 10, second);
    return compiled_.Eval(variables);
}
