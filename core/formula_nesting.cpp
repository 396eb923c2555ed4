#include "core/formula_nesting.h"

#include <cstring>
#include <vector>

namespace {

// The end of an operand: what comes after it is a binary operator.
bool EndsOperand(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
           c == ')' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string FormulaNestingMessage() {
    return "Nested deeper than " + std::to_string(MaxFormulaNesting) + " levels";
}

int FormulaTooDeepAt(const std::string& text) {
    // Per open parenthesis (and the text outside all of them), the powers
    // chained so far at that level: a^b^c nests c inside b inside a, while
    // a lower binary operator (a^b+c^d) starts a new chain.
    std::vector<int> chains(1, 0);
    int depth = 0;
    char previous = '(';  // the last character other than a space
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            chains.push_back(0);
            ++depth;
        } else if (c == ')') {
            if (chains.size() > 1) {
                depth -= 1 + chains.back();
                chains.pop_back();
            }
        } else if (c == '^') {
            ++chains.back();
            ++depth;
        } else if (c != '\0' && std::strchr("+-*/%=<>!&|,;:", c) && EndsOperand(previous)) {
            // A binary operator ends the chain; a sign or "!" in front of
            // an operand (a^-b^c) does not.
            depth -= chains.back();
            chains.back() = 0;
        }
        if (depth > MaxFormulaNesting) return static_cast<int>(i);
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') previous = c;
    }
    return -1;
}
