#include "input/image_file_source.h"

#include <mutex>

ImageFileSource::~ImageFileSource() {
    if (file_) std::fclose(file_);
}

bool ImageFileSource::Next(Frame& frame) {
    if (!file_) return false;
    // PNG and JPEG files, the usual frames, are decoded side by side: their
    // readers keep all their state per call (libjpeg's only process-wide
    // data is its thread-local record of the processor's features), and the
    // library's message hook is set once and then only read. Anything else
    // goes through the readers one file at a time, since not every reader of
    // the image library is known to keep its state per call.
    static std::mutex oneAtATime;
    GdImage image;
    if (kind_ == FileKind::Png || kind_ == FileKind::Jpeg) {
        image = DecodeImage(file_, &problem_.failure, &frame.lossy);
    } else {
        std::lock_guard<std::mutex> lock(oneAtATime);
        image = DecodeImage(file_, &problem_.failure, &frame.lossy);
    }
    std::fclose(file_);
    file_ = nullptr;
    if (!image) {
        problem_.outcome = problem_.failure.damage.empty() ? SourceOutcome::Unrecognized : SourceOutcome::Damaged;
        return false;
    }
    // This thread is one of several decoding side by side, so it converts
    // its frame alone.
    frame.size = LoadFrame(*image, frame.pixels, false);
    return true;
}
