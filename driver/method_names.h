// Looking up a pixel-method name typed by the user.
//
// A word is matched first against the short letters (exact, case-sensitive,
// the whole word), then against the long names (case-insensitive), in table
// order. Aliases such as "s"/"LoopingLast" resolve to their method.
#pragma once

#include <strings.h>

#include <string>

#include "core/pixel_method.h"

// The first row whose `letter` equals the word exactly, else the first whose
// `name` equals it ignoring case; nullptr when none does. Shared by every
// table of user-typed names (pixel methods, quantization methods).
template <typename Row, size_t N>
const Row* FindByLetterThenName(const Row (&table)[N], const std::string& word) {
    for (const Row& row : table)
        if (word == row.letter) return &row;
    for (const Row& row : table)
        if (strcasecmp(word.c_str(), row.name) == 0) return &row;
    return nullptr;
}

// The matching row of PixelMethodTable, or nullptr when nothing matches.
const PixelMethodRow* FindPixelMethod(const std::string& word);
