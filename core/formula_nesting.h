// How deeply a formula nests, checked before the formula library parses it.
//
// The library parses and optimises by recursion, one level per parenthesis,
// function call and power operator in a chain (a^b^c), and a formula nested
// deep enough overflows the stack: at about 16000 parentheses, 11000 nested
// calls or 5000 chained powers with the usual 8 MB stack, and at a tenth of
// that with a 1 MB one (under 1 KB per level). No real formula comes near
// MaxFormulaNesting levels, which take a few hundred kilobytes at most.
#pragma once

#include <string>

constexpr int MaxFormulaNesting = 256;

// The message that goes in place of the library's own for a formula nested
// too deeply: "Nested deeper than 256 levels".
std::string FormulaNestingMessage();

// The position of the character at which `text` first nests deeper than
// MaxFormulaNesting levels, or -1 when it does not.
int FormulaTooDeepAt(const std::string& text);
