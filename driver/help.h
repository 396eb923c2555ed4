// The help texts, written to the standard output.
#pragma once

// Level 0: short help (--help, -h); 1: long help (--longhelp); 2: the full
// help with the manual (--fullhelp).
void PrintHelp(int level);

// The version line of --version, -V.
void PrintVersion();
