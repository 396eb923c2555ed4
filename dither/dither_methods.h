// The positional dithering methods of --dithmethod: per method its names as
// the manual and the settings report give them, and the limits it puts on
// the other dithering settings.
#pragma once

#include "core/choice_table.h"
#include "core/dither_method.h"
#include "core/settings.h"

// Brings the settings within what the method can do: fills in the values it
// needs where they were left automatic and clamps the others, silently.
// Null for a method that takes any settings.
using DitherLimits = void (*)(DitherSettings& settings);
// Warns about the settings, as the command line gave them, that the method
// cannot use. Null for a method without such warnings.
using DitherWarnings = void (*)(const DitherSettings& given);

// A word names a method by its name, one of its short names or the letters
// it contains (dither/dither_words.h), so the rows carry no other spellings.
struct DitherMethodRow : NamedChoice<DitherMethod> {
    const char* shortNames;  // as the help suggests them
    const char* animation;   // the help's "Suitable for animation" column
    const char* reportName;  // the longer description of the settings report
    DitherLimits limits;
    DitherWarnings warnings;
};

// In the manual's order (Vantor1Iterative after the other three).
extern const DitherMethodRow DitherMethodTable[DitherMethodCount];

// Applies the limits of the settings' method; prints nothing.
void ApplyDitherLimits(DitherSettings& settings);

// Prints the warnings of the method about the settings as given.
void WarnAboutDitherLimits(const DitherSettings& given);
