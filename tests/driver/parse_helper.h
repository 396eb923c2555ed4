// Runs the option parser in-process and captures
// what it prints.
#pragma once

#include <string>
#include <vector>

#include "driver/options.h"

struct ParseOutcome {
    ParsedCommandLine parsed;
    std::string out, err;
};

// Parses "framefuse" followed by `args`.
ParseOutcome ParseArgs(const std::vector<std::string>& args);
