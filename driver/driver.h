// The order of one run: options, set-up and checks, the frame loop, saving.
#pragma once

// Runs framefuse on the command line and returns the exit status (-1 for the
// refused configurations and unrecognised method names).
int RunFramefuse(int argc, char** argv);
