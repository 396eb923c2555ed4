// The help at its three levels, written to the standard output: the
// option rows that have a text at the level, and with the full help the
// manual after them.
#pragma once

// Level 0: short help (--help, -h); 1: long help (--longhelp); 2: the full
// help with the manual (--fullhelp).
void PrintHelp(int level);

// The preset names with their short descriptions, listed under --preset.
void PrintPresetSummary();

// The version line of --version, -V.
void PrintVersion();
