// The syntax of --forcealign: <list>=<x>,<y>.
//
// <list> is one or more comma-separated items, each a frame number n (the
// frames [n, n+1)) or a range a-b (the frames [a, b)). All numbers are plain
// decimal digit strings without sign; anything after y is ignored.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ForceAlignRequest {
    std::vector<std::pair<unsigned, unsigned>> ranges;  // [first, end) in list order
    int x = 0, y = 0;
};

// Fills `request` and returns true when the whole text is valid; returns
// false (request unspecified) otherwise. Numbers that do not fit their type
// make the text invalid.
bool ParseForceAlign(const std::string& text, ForceAlignRequest& request);
