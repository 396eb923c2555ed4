// One row of the option table: how the scanner knows an option, the handler
// that reads its value, and how the help lists it. The scanner and the help
// are both generated from the rows, so a new option is one row and its
// handler.
#pragma once

#include <array>
#include <cstddef>

#include "core/settings.h"
#include "driver/options.h"

// The help levels an option text appears in, as bits.
enum HelpLevelBit : unsigned {
    ShortHelp = 1u << 0,  // --help, -h
    LongHelp = 1u << 1,   // --longhelp
    FullHelp = 1u << 2,   // --fullhelp
};

// The headed groups of the help, in the order the rows are listed in; the
// rows of one group stand together.
enum class HelpGroup { General, Canvas, Aligning, Output };

// One text of an option and the levels it is shown at; an option whose text
// differs between levels has one of these per text.
struct OptionHelp {
    unsigned levels = 0;
    const char* text = nullptr;
};

// `arg` is null for an option without its argument. A handler writes the
// settings being parsed, reports a bad value on stderr and records the exit
// request in the option result; none stops the scan.
using OptionHandler = void (*)(const char* arg, Settings& settings, OptionResult& result);

struct OptionRow {
    std::array<const char*, 3> names;  // long names, aliases after the first
    char letter;                       // the short option, 0 for none
    int argument;                      // no_argument, required_argument or optional_argument
    OptionHandler handle;              // null: expanded before the scanner, listed in the help only
    HelpGroup group;
    std::array<OptionHelp, 3> help;    // the first text whose levels hold the level printed
    void (*helpAfter)() = nullptr;     // a generated part printed after the text
};

// The rows in the order the help lists them and the scanner gets them
// (which is the order it names the candidates of an ambiguous abbreviation).
struct OptionRows {
    const OptionRow* first;
    size_t count;
    const OptionRow* begin() const { return first; }
    const OptionRow* end() const { return first + count; }
};
OptionRows AllOptionRows();
