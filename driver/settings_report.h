// The verbose report of the settings a run uses.
// Layer: driver/, the top: uses every folder below it; only it includes driver/ headers.
#pragma once

// Prints the completed settings to the standard output.
void PrintSettingsReport();
