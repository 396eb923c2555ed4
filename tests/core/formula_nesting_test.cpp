// The nesting limit of formulas: where it is counted, and that the formula
// library parses everything below it with a small stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include <fparser.hh>

#include "core/formula_nesting.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string Parentheses(int n) { return Repeat("(", n) + "r" + Repeat(")", n); }
std::string Calls(int n) { return Repeat("sin(", n) + "r" + Repeat(")", n); }
std::string Powers(int n) { return Repeat("r^", n) + "r"; }
std::string NegatedPowers(int n) { return Repeat("r^-", n) + "r"; }

TEST(FormulaNesting, TheFirstCharacterBeyondTheLimitIsFound) {
    const int n = MaxFormulaNesting;
    struct Case {
        std::string text;
        int at;
    };
    const Case cases[] = {
        {Parentheses(n), -1},
        {Parentheses(n + 1), n},
        {Calls(n), -1},
        {Calls(n + 1), 4 * n + 3},
        {Powers(n), -1},
        {Powers(n + 1), 2 * n + 1},
        {NegatedPowers(n + 1), 3 * n + 1},
        // Parentheses and a power chain inside them add up.
        {Repeat("(", n - 1) + "r^r^r" + Repeat(")", n - 1), n + 2},
        // A lower operator starts a new chain; closing a parenthesis gives
        // back its level and its chain.
        {Repeat("r^r+", n) + "r", -1},
        {Repeat("r^r==", n) + "r", -1},
        {Repeat("(r^r)*", 2 * n) + "r", -1},
        {Repeat("(" + Parentheses(n - 1) + ")+", 3) + "r", -1},
        {"1e-5^" + Powers(n - 1), -1},
        {"", -1},
        {")))", -1},  // unbalanced: the library's parser reports it
    };
    for (const Case& c : cases) EXPECT_EQ(FormulaTooDeepAt(c.text), c.at) << c.text.substr(0, 40);
    EXPECT_EQ(FormulaNestingMessage(), "Nested deeper than " + std::to_string(MaxFormulaNesting) + " levels");
}

// Parses, optimises and evaluates each kind of formula at the limit,
// counting the ones that do not parse.
void* ParseAll(void* failures) {
    for (const std::string& text : {Parentheses(MaxFormulaNesting), Calls(MaxFormulaNesting),
                                    Powers(MaxFormulaNesting), NegatedPowers(MaxFormulaNesting)}) {
        FunctionParser parser;
        if (parser.Parse(text, "r") >= 0) ++*static_cast<int*>(failures);
        parser.Optimize();
        parser.Optimize();
        const double r = 1.0;
        (void)parser.Eval(&r);
    }
    return nullptr;
}

TEST(FormulaNesting, EveryFormulaWithinTheLimitParsesOnASmallStack) {
    // A tenth of the usual 8 MB: the library's recursion at the limit takes
    // well under it.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1u << 20);
    pthread_t thread;
    int failures = 0;
    ASSERT_EQ(pthread_create(&thread, &attributes, ParseAll, &failures), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(failures, 0);
}

}  // namespace
