// Presets: named bundles of command-line options, expanded textually before
// the options are scanned. "--preset <name>" and "--preset=<name>" stand for
// the preset's options, as if typed in their place.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "driver/options.h"

struct Preset {
    const char* shortDescription;
    const char* longDescription;  // may be empty; lines separated by '\n'
    std::vector<const char*> options;  // each split at blanks when expanded
};

// All presets, in byte-wise name order (the help lists them in this order).
extern const std::map<std::string, Preset> PresetTable;

// Returns `args` with every known preset replaced by its options. An unknown
// name is reported, requests exit status 1 and stays in place (the scanner
// then reports the lone --preset).
std::vector<std::string> ExpandPresets(const std::vector<std::string>& args, OptionResult& result);
