// A file of many frames (an animated GIF, a video) as a source: one frame
// per step of its decoder, which reads the file from its start and keeps
// only what the next frame needs.
#pragma once

#include <cstdio>
#include <string>

#include "decode/stream_damage.h"
#include "input/frame_source.h"

// Decoder: Open(FILE*, StreamDamage&), Advance(StreamDamage&), width(),
// height(), CopyTo(uint32_t*, StreamDamage&), lossy() (GifAnimation, and
// VideoDecoder where one decoder on the caller's thread is wanted; a video
// is read through VideoSource).
template <class Decoder>
class StreamSource : public FrameSource {
public:
    // Takes over the open file; `format` names it in messages ("GIF file").
    StreamSource(FILE* file, const char* format) : file_(file), format_(format) {}
    ~StreamSource() override { std::fclose(file_); }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    // giflib prints nothing, and the video libraries are silenced.
    bool Silent() const override { return true; }

    bool Next(Frame& frame) override {
        StreamDamage damage;
        if (!opened_) {
            opened_ = true;
            if (!decoder_.Open(file_, damage)) return Stop(damage, true);
        }
        if (!decoder_.Advance(damage)) return Stop(damage, false);
        const unsigned width = decoder_.width(), height = decoder_.height();
        frame.pixels.Resize(static_cast<size_t>(width) * height);
        if (!decoder_.CopyTo(frame.pixels.data(), damage)) return Stop(damage, false);
        frame.size = {width, height};
        frame.lossy = decoder_.lossy();
        return true;
    }

private:
    bool Stop(const StreamDamage& damage, bool atStart) {
        if (damage.noVideo) {
            problem_.outcome = SourceOutcome::NoVideo;
        } else if (!damage.reason.empty()) {
            problem_.outcome = SourceOutcome::Damaged;
            // Nothing of a file whose headers cannot be read is a frame.
            problem_.atStart = atStart;
            problem_.failure.damage = atStart ? format_ + " (" + damage.reason + ")" : damage.reason;
            problem_.failure.outOfMemory = damage.outOfMemory;
        }
        return false;
    }

    FILE* file_;
    std::string format_;
    Decoder decoder_;
    bool opened_ = false;
};
