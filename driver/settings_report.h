// The verbose report of the settings a run uses.
#pragma once

#include "core/settings.h"

// Prints the completed settings to the standard output.
void PrintSettingsReport(const Settings& settings);
