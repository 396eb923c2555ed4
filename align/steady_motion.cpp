/*
 * Counts equal motions in a row and the blank frames after them, and multiplies the motion across
 * those blanks once it has repeated SteadyFrames times.
 */
#include "align/steady_motion.h"

void SteadyMotion::Placed(Motion motion) {
    if (motion.dx == motion_.dx && motion.dy == motion_.dy) {
        if (repeats_ < SteadyFrames) ++repeats_;
    } else {
        motion_ = motion;
        repeats_ = 1;
    }
    blanks_ = 0;
}

// Leaves motion_ and repeats_ alone: the carried distance spans several frames and must not
// replace the per-frame motion.
void SteadyMotion::PlacedCarried() {
    blanks_ = 0;
}

void SteadyMotion::SkippedBlank() {
    ++blanks_;
}

bool SteadyMotion::Carried(Motion& carried) const {
    if (blanks_ == 0 || repeats_ < SteadyFrames) return false;
    if (motion_.dx == 0 && motion_.dy == 0) return false;
    // The blank frames plus the current one: two blanks at dy 5 give 3 steps, so 15.
    const long long steps = static_cast<long long>(blanks_) + 1;
    const long long dx = motion_.dx * steps, dy = motion_.dy * steps;
    // Far beyond anything a frame can be checked at: no guess at all.
    constexpr long long Limit = 1 << 20;
    if (dx < -Limit || dx > Limit || dy < -Limit || dy > Limit) return false;
    carried = Motion{static_cast<int>(dx), static_cast<int>(dy)};
    return true;
}

bool SteadyMotion::Steady(Motion& motion) const {
    if (blanks_ > 0 || repeats_ < SteadyFrames) return false;
    motion = motion_;
    return true;
}
