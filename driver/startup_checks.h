// The configuration warnings and automatic values the driver settles after
// option parsing and before the first frame.
#pragma once

#include "core/settings.h"
#include "driver/options.h"

// Copies the background method into --bgmethod0/1 when not given, prints the
// configuration warnings, completes DithCount and records the refusal of the
// one configuration that cannot be obeyed (exit status -1).
void CheckAndCompleteSettings(Settings& settings, OptionResult& result);

// The positional-dithering adjustments that apply only to runs that go on.
void AdjustDitherSettings(Settings& settings);
