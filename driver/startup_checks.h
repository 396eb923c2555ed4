// The automatic values the driver completes after option parsing, and the
// configuration warnings it prints before the first frame.
//
// Completing prints nothing; the warnings speak of the settings as the
// command line gave them, so they can come after the formulas are compiled
// whatever the completion changed.
#pragma once

#include "core/settings.h"
#include "driver/options.h"

// Copies the background method into --bgmethod0/1 when not given, completes
// DithCount from the matrix and the combination limits of Vantor3.
void CompleteSettings(Settings& settings, const OptionResult& result);

// Prints the configuration warnings about the `given` settings and records
// the refusal of the one configuration that cannot be obeyed (exit status
// -1), which is judged on the `completed` ones.
void CheckSettings(const Settings& given, const Settings& completed, OptionResult& result);

// The positional-dithering warnings that apply only to runs that go on.
void WarnAboutDitherSettings(const Settings& given);
