// Animated GIF encoded frame by frame with giflib's streaming calls.
//
// Every frame decodes to the very picture the numbered GIF of the same frame
// shows. Each frame after the first stores only the rectangle that changed,
// its unchanged pixels as the transparent index, and leaves the screen as it
// is for the next ("do not dispose"); a frame that hides pixels the screen
// shows instead makes the one before it clear the screen after itself. A
// frame equal to the one before adds its delay to it. The animation loops
// forever.
//
// One colour table serves all frames when every frame brings its picture's
// own colours and together they are at most 255 (and the holes): the global
// table, in the order the colours first appear. Those frames are kept, their
// changed rectangles LZW-coded in memory (about the size the file will
// have), until the last one has told the table, and written then; the first
// frame that ends the sharing (or that finds the kept frames at their
// bound) writes the frames kept so far with their own tables and itself and
// the rest as they come. Then a frame whose table equals the first frame's uses the global
// table, the others a local one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "export/animation_sink.h"

// The frames kept for one table take at most this many bytes: past it, the
// sharing ends as it does for a frame of other colours, so a long animation
// is never held in memory.
constexpr size_t kMostHeldForOneTable = size_t(64) << 20;

std::unique_ptr<AnimationEncoder> MakeGifAnimation(const std::string& fileName, unsigned delay);
// The same with another bound for the frames kept for one table.
std::unique_ptr<AnimationEncoder> MakeGifAnimation(const std::string& fileName, unsigned delay, size_t mostHeld);
