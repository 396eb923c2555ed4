// The verbose report of the settings a run uses.
#pragma once

// Prints the completed settings to the standard output.
void PrintSettingsReport();
