#include "input/image_file_source.h"

#include <mutex>
#include <string>

#include "core/memory_budget.h"
#include "decode/image_size.h"

ImageFileSource::~ImageFileSource() {
    if (file_) std::fclose(file_);
}

// A small file may announce a picture far larger than the memory: it would
// be made in full before anything shows it cannot be held.
bool ImageFileSource::FitsInMemory() {
    DeclaredSize declared;
    if (!ReadDeclaredSize(file_, declared)) return true;
    const double pixels = static_cast<double>(declared.width) * static_cast<double>(declared.height);
    const double needed = pixels * ((declared.palette ? 1 : 4) + 4 + placedBytesPerPixel_) +
                          static_cast<double>(declared.height) * sizeof(void*);
    const double available = AvailableMemory();
    if (needed <= available || !DecoderWouldMake(file_, declared)) return true;
    problem_.outcome = SourceOutcome::TooLarge;
    problem_.tooLarge = std::to_string(declared.width) + "x" + std::to_string(declared.height) +
                        " pixels need about " + MemoryAmount(needed) + ", more than the " + MemoryAmount(available) +
                        " there is";
    return false;
}

bool ImageFileSource::Next(Frame& frame) {
    if (!file_) return false;
    if (!FitsInMemory()) {
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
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
