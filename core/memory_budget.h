// The memory one step of the run can count on, for the estimates made
// before a step that could take more than the machine has: a frame whose
// header announces a huge picture, a palette whose mix candidates explode.
#pragma once

#include <string>

// The most memory the process could ever hold: the machine's physical
// memory, or an address-space limit (ulimit -v) below it. What the run
// already holds is not taken off: a step is refused only when it could not
// fit even alone, and memory running out as the canvas grows is reported
// where an allocation fails. Swap is not counted: a step that only fits
// with it takes many times as long.
double AvailableMemory();

// A byte count as the messages show it: "17.6 GB", "230 MB", "12 KB".
std::string MemoryAmount(double bytes);
