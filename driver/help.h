// The help texts, written to the standard output.
// Layer: driver/, the top: uses every folder below it; only it includes driver/ headers.
#pragma once

// Level 0: short help (--help, -h); 1: long help (--longhelp); 2: the full
// help with the manual (--fullhelp).
void PrintHelp(int level);

// The version line of --version, -V.
void PrintVersion();
