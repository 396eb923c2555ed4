// Animated GIF written frame by frame with giflib's streaming calls, never
// holding more than the frame on screen and the one before it.
//
// Every frame decodes to the very picture the numbered GIF of the same frame
// shows. Each frame after the first stores only the rectangle that changed,
// its unchanged pixels as the transparent index, and leaves the screen as it
// is for the next ("do not dispose"); a frame that hides pixels the screen
// shows instead makes the one before it clear the screen after itself. A
// frame whose colour table equals the first frame's uses the global table,
// the others a local one. A frame equal to the one before adds its delay to
// it. The animation loops forever.
#pragma once

#include <memory>
#include <string>

#include "export/animation_sink.h"

std::unique_ptr<AnimationEncoder> MakeGifAnimation(const std::string& fileName, unsigned delay);
