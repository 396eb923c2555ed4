// The user's colour-difference formula of --deltae: compiled once by the
// driver for its run, then evaluated by ColorCompare from any thread.
#pragma once

#include <string>

#include "color/color_info.h"
#include "core/formula_per_thread.h"

class DeltaEFormula {
public:
    // Compiles `text` with the constant gamma set to `gamma` and the functions
    // g and ug of that gamma. On a parse error prints the library's message
    // and the text with a caret under the failing character, keeps no
    // formula and returns false: the caller then compares in RGB.
    bool Compile(const std::string& text, double gamma);

    // The formula's value for the two colours; safe from any thread.
    double Evaluate(const ColorInfo& first, const ColorInfo& second) const;

private:
    PerThreadFormula compiled_;
};
