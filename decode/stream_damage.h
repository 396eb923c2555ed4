// Why a file of many frames (an animated GIF, a video) could be read no
// further.
#pragma once

#include <string>

struct StreamDamage {
    std::string reason;  // empty: the file ended cleanly
    bool outOfMemory = false;
    bool noVideo = false;  // a video container without a video stream
};
