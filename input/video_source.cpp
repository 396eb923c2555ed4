#include "input/video_source.h"

VideoSource::~VideoSource() {
    if (file_) std::fclose(file_);
}

bool VideoSource::Stop(const VideoDamage& damage, bool atStart) {
    if (damage.noVideo) {
        problem_.outcome = SourceOutcome::NoVideo;
    } else if (!damage.reason.empty()) {
        problem_.outcome = SourceOutcome::Damaged;
        // Nothing of a file whose headers cannot be read is a frame.
        problem_.atStart = atStart;
        problem_.failure.damage = atStart ? "video file (" + damage.reason + ")" : damage.reason;
        problem_.failure.outOfMemory = damage.outOfMemory;
    }
    return false;
}

bool VideoSource::Next(Frame& frame) {
    VideoDamage damage;
    if (!opened_) {
        opened_ = true;
        if (!decoder_.Open(file_, true, damage)) return Stop(damage, true);
    }
    if (!decoder_.Decode(damage)) return Stop(damage, false);
    const unsigned width = decoder_.width(), height = decoder_.height();
    frame.pixels.Resize(static_cast<size_t>(width) * height);
    if (!decoder_.Convert(frame.pixels.data(), damage)) return Stop(damage, false);
    frame.size = {width, height};
    frame.lossy = decoder_.lossy();
    return true;
}
