// Output file names from the --output pattern.
//
// The pattern is user text in printf style with POSIX positions: argument 1
// is the file number (unsigned), 2 the method name, 3 the extension. It is
// interpreted by a formatter of our own and never handed to the C library as
// a format, so a pattern can only produce text, never read or write memory.
#pragma once

#include <string>

// True when every conversion fits its argument: 1 with an unsigned-integer
// conversion (d i o u x X, c excluded), 2 and 3 with s; positions 1..3 and
// "%%" only. Anything else is refused when the option is read.
bool IsValidOutputPattern(const std::string& pattern);

// The file name for one image, cut to 512 characters (`cut`, when given,
// tells whether it was). Only valid patterns give a meaningful result.
std::string FormatOutputName(const std::string& pattern, unsigned number, const std::string& name,
                             const std::string& extension, bool* cut = nullptr);

// Whether the pattern puts the file number into the name, so that every
// frame of an animation gets a file of its own.
bool PatternNumbersFiles(const std::string& pattern);
