// The user's colour-difference formula of --deltae: compiled once by the
// driver, then evaluated by ColorCompare from any thread.
#pragma once

#include <string>

// Compiles `text` with the constant gamma set to `gamma` and the functions
// g and ug of that gamma. On a parse error prints the library's message and
// the text with a caret under the failing character, keeps no formula and
// returns false: the caller then compares in RGB.
bool SetupDeltaEFormula(const std::string& text, double gamma);
