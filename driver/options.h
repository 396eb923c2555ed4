// Turning the command line into the settings, the option result and the
// list of input files.
#pragma once

#include <string>
#include <vector>

#include "core/settings.h"

struct OptionResult {
    bool bgmethod0Given = false;
    bool bgmethod1Given = false;
    bool ditheringOptionGiven = false;  // --ditherror, --dithmatrix, --dithcount, --dithcombine
    bool exitRequested = false;
    int exitStatus = 0;
};

// What the command line asks for: the settings as the options left them
// (the driver completes them before the run), the exit request and the
// input files.
struct ParsedCommandLine {
    Settings settings;
    OptionResult result;
    std::vector<std::string> files;
};

// Expands presets, scans every option into a fresh `Settings`, reports every bad value
// on stderr and never stops early. Resets the C library's option scanner
// first, so it can be called more than once in one process (tests).
ParsedCommandLine ParseCommandLine(int argc, char** argv);
