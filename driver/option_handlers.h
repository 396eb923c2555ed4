// The handlers of the options whose values need more than a table lookup,
// each in its own file, and the one way they report a refused value.
//
// Every handler writes the settings it is given, reports a bad value on stderr and records
// the exit request in the option result; none of them stops the scan.
#pragma once

#include <string>
#include <vector>

#include "core/settings.h"
#include "driver/options.h"

// The pieces of a comma-separated value, empty ones included ("a,,b" gives
// "a", "", "b"; "" gives one empty piece).
inline std::vector<std::string> SplitAtCommas(const std::string& arg) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t comma; (comma = arg.find(',', start)) != std::string::npos; start = comma + 1)
        pieces.push_back(arg.substr(start, comma - start));
    pieces.push_back(arg.substr(start));
    return pieces;
}

// Prints "framefuse: " and the formatted message to stderr, then requests an
// exit with `status` (the last refused value's status wins).
void RefuseOption(OptionResult& result, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// --mask (mask_option.cpp)
void HandleMaskOption(const std::string& arg, Settings& s);
// --quantize (quantize_option.cpp)
void HandleQuantizeOption(const std::string& arg, Settings& s, OptionResult& result);
// --dithmethod (dither_method_option.cpp)
void HandleDitherMethodOption(const std::string& arg, Settings& s, OptionResult& result);
// --ditherror, --dithmatrix, --dithcount, --dithcombine (dither_options.cpp)
void HandleDitherErrorOption(const std::string& arg, Settings& s, OptionResult& result);
void HandleDitherMatrixOption(const std::string& arg, Settings& s, OptionResult& result);
void HandleDithCountOption(const std::string& arg, Settings& s, OptionResult& result);
void HandleDithCombineOption(const std::string& arg, Settings& s, OptionResult& result);
