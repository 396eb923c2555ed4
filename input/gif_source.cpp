/*
 * Steps an animation decoder through the file it owns, opening it on the first Next, and copies
 * each composed screen into the caller's frame.
 */
#include "input/gif_source.h"

#include <algorithm>

GifSource::~GifSource() {
    if (file_) std::fclose(file_);
}

bool GifSource::Stop(const GifDamage& damage, bool atStart) {
    // An empty reason means the animation ended cleanly: the outcome stays Decoded, which tells
    // the caller that false was no failure.
    if (!damage.reason.empty()) {
        problem_.outcome = SourceOutcome::Damaged;
        // Nothing of a file whose header cannot be read is a frame.
        problem_.atStart = atStart;
        problem_.failure.damage = atStart ? "GIF file (" + damage.reason + ")" : damage.reason;
        problem_.failure.outOfMemory = damage.outOfMemory;
    }
    return false;
}

bool GifSource::Next(Frame& frame) {
    GifDamage damage;
    if (!opened_) {
        opened_ = true;
        if (!animation_.Open(file_, damage)) return Stop(damage, true);
    }
    if (!animation_.Advance(damage)) return Stop(damage, false);
    const unsigned width = animation_.width(), height = animation_.height();
    frame.pixels.Resize(static_cast<size_t>(width) * height);
    std::copy_n(animation_.screen(), frame.pixels.size(), frame.pixels.data());
    frame.size = {width, height};
    frame.lossy = false;
    return true;
}
