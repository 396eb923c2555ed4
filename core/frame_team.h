// How many threads the parallel loops of one frame's alignment and placement
// use: a frame's loops are short and many, and every one of them wakes its
// team from sleep.
#pragma once

#include <algorithm>

// Waking a sleeping thread is paid by the waking thread, one thread after
// another: on a machine of 15 processors an empty loop that wakes 15 threads
// took about 0.26 ms, one that wakes 4 about 0.06 ms, while placing a
// 320x240 frame is well under a millisecond of work for one thread. So a
// frame's team gets one thread per this many pixels of the frame, and all
// processors only from frames of about 480x480 on.
constexpr unsigned long FramePixelsPerThread = 1u << 14;

// The team for frames of `framePixels` pixels, given `processors` threads at
// most; at least one.
inline unsigned FrameTeamSize(unsigned long framePixels, unsigned processors) {
    const unsigned long wanted = std::max(1ul, framePixels / FramePixelsPerThread);
    return static_cast<unsigned>(std::min<unsigned long>(wanted, std::max(1u, processors)));
}
