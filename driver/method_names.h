// Looking up a pixel-method name typed by the user.
//
// A word is matched first against the short letters (exact, case-sensitive,
// the whole word), then against the long names (case-insensitive), in table
// order. Aliases such as "s"/"LoopingLast" resolve to their method.
#pragma once

#include <string>

#include "pixels/pixel_method.h"

// The matching row of PixelMethodTable, or nullptr when nothing matches.
const PixelMethodRow* FindPixelMethod(const std::string& word);
