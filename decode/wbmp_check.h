// Telling whether a WBMP file holds all the pixels its header announces.
//
// The image library's WBMP reader allocates and fills the whole announced
// bitmap even when the file ends right after the header, so twelve bytes
// can claim billions of pixels. Checking the size first keeps such a file
// from costing gigabytes before it is refused.
#pragma once

#include <cstdio>

// True when `file` (read from its start) is a type-0 WBMP whose data is as
// long as its width and height say.
bool WbmpIsComplete(FILE* file);
