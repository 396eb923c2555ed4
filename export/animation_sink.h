// The sink of one animated file: every picture of a method becomes a frame
// of the same file. The images are made on the caller's thread (with the
// team, as for numbered files) and encoded one after another on a thread of
// the sink's own while the next pictures are rendered; the file is put in
// place only when its last frame is written.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gd.h>

#include "export/output_plan.h"
#include "export/picture_sink.h"

// Encodes the frames of one file of a format, in order, on one thread.
class AnimationEncoder {
public:
    virtual ~AnimationEncoder() = default;
    // The next frame; all frames have the size of the first. `ownColours`:
    // the image is a palette image whose table holds exactly the colours of
    // its picture, in the order they appear in it (no reduction, no
    // transformation). False once the file cannot be finished (nothing
    // printed: Finish reports it).
    virtual bool Add(const gdImage& image, bool ownColours) = 0;
    // After the last frame: writes the file completely or not at all; false
    // when it was not written, with the reason reported.
    virtual bool Finish() = 0;
};

// Makes the encoder of a file of `format` named `fileName`; each frame is
// shown for `delay` hundredths of a second.
using AnimationEncoderFactory = std::unique_ptr<AnimationEncoder> (*)(const std::string& fileName, unsigned delay);

class AnimationSink : public PictureSink {
public:
    AnimationSink(const OutputPlan& plan, AnimationEncoderFactory factory, unsigned delay);
    ~AnimationSink() override;
    AnimationSink(const AnimationSink&) = delete;
    AnimationSink& operator=(const AnimationSink&) = delete;

    void Begin(const PictureRun& run) override;
    void Add(std::vector<uint32_t>& picture, unsigned frameIndex, ImageMaker& images) override;
    void End() override;
    unsigned failures() const override { return failures_; }

private:
    void Work();

    const OutputPlan& plan_;
    AnimationEncoderFactory factory_;
    unsigned delay_;
    std::string fileName_;
    std::unique_ptr<AnimationEncoder> encoder_;
    bool unmade_ = false;  // an image could not be made (reported): the file is not written
    bool failed_ = false;  // that, or the encoder failed: no more frames are made
    unsigned failures_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    struct Made {
        gdImagePtr image;
        bool ownColours;
    };
    std::deque<Made> images_;  // made and not yet encoded, in frame order
    bool encoding_ = false;         // the thread holds an image taken from images_
    bool stop_ = false;
    std::thread thread_;
};
