// The camera's steady motion, carried across frames that show nothing.
//
// A scroll through a stretch of flat sky or darkness gives frames without
// any detail: they stay where the last frame was, but the camera most
// likely kept moving as it did. The first frame with detail after them
// often shows only ground the canvas has never held (it entered at the
// frame's edge while nothing could be seen), so no candidate can be checked
// against the canvas there; the motion the camera kept is then the best
// guess, and the next frames follow that frame.
#pragma once

#include "core/motion.h"

class SteadyMotion {
public:
    // A frame was placed by its content, `motion` from the one before.
    void Placed(Motion motion);
    // A frame was placed at the carried motion: the camera kept its steady
    // motion through the frames without detail, and keeps it on.
    void PlacedCarried();
    // A frame without detail was left where the last frame was.
    void SkippedBlank();
    // Where the camera would be now, against the last frame placed by its
    // content, had it kept its steady motion through the frames without
    // detail since; false when no such frames came since or the motion
    // before them was not steady.
    bool Carried(Motion& carried) const;
    // The motion of the last few frames, all placed by their content one
    // after the other at the same motion; false when they were not.
    bool Steady(Motion& motion) const;
    // The steady motion itself, meaningful when Carried is true.
    Motion steady() const { return motion_; }
    void Reset() { *this = SteadyMotion(); }

private:
    // This many frames in a row with the same motion make it steady.
    static constexpr unsigned SteadyFrames = 3;
    Motion motion_;
    unsigned repeats_ = 0;  // frames in a row placed at motion_
    unsigned blanks_ = 0;   // frames without detail since the last placed one
};
