#include "input/frame_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/image_size.h"
#include "core/memory_budget.h"

FrameReader::FrameReader(const std::vector<std::string>& files, unsigned workers, unsigned ahead,
                         unsigned placedBytesPerPixel)
    : files_(files), placedBytesPerPixel_(placedBytesPerPixel), slots_(std::max(1u, ahead)), ready_(slots_.size(), 0) {
    const size_t count = std::min<size_t>(std::max(1u, workers), files.size());
    try {
        for (size_t i = 0; i < count; ++i) workers_.emplace_back(&FrameReader::Work, this);
    } catch (const std::system_error&) {
        // No room for another thread (an address-space limit): the workers
        // that started do the decoding, or, with none, Next does it itself.
    }
}

FrameReader::~FrameReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workWanted_.notify_all();
    for (std::thread& t : workers_) t.join();
}

unsigned FrameReader::DefaultWorkers() {
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors / 4, 1u, 2u);
}

FrameReader::Frame& FrameReader::Next() {
    if (workers_.empty()) {
        Frame& frame = slots_[0];
        Read(delivered_++, frame);
        return frame;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The frame handed out last is done with: its slot may be refilled.
    released_ = delivered_;
    workWanted_.notify_all();
    const size_t slot = delivered_ % slots_.size();
    frameDone_.wait(lock, [&] { return ready_[slot] != 0; });
    ready_[slot] = 0;
    ++delivered_;
    return slots_[slot];
}

void FrameReader::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A file may go into its slot once the file before it in that slot
        // has been released by the caller.
        workWanted_.wait(lock, [&] {
            return stopping_ || (claimed_ < files_.size() && claimed_ < released_ + slots_.size());
        });
        if (stopping_) return;
        const size_t index = claimed_++;
        Frame& frame = slots_[index % slots_.size()];
        lock.unlock();
        Read(index, frame);
        lock.lock();
        ready_[index % slots_.size()] = 1;
        frameDone_.notify_all();
    }
}

void FrameReader::Read(size_t index, Frame& frame) {
    const std::string& name = files_[index];
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        frame.outcome = Outcome::OpenFailed;
        frame.openError = errno;
        return;
    }
    // A small file may announce a picture far larger than the memory: it
    // would be made in full before anything shows it cannot be held.
    DeclaredSize declared;
    if (ReadDeclaredSize(file, declared)) {
        const double pixels = static_cast<double>(declared.width) * static_cast<double>(declared.height);
        const double needed = pixels * ((declared.palette ? 1 : 4) + 4 + placedBytesPerPixel_) +
                              static_cast<double>(declared.height) * sizeof(void*);
        const double available = AvailableMemory();
        if (needed > available && DecoderWouldMake(file, declared)) {
            std::fclose(file);
            frame.outcome = Outcome::TooLarge;
            frame.tooLarge = std::to_string(declared.width) + "x" + std::to_string(declared.height) +
                             " pixels need about " + MemoryAmount(needed) + ", more than the " +
                             MemoryAmount(available) + " there is";
            return;
        }
    }
    // PNG and JPEG files, the usual frames, are decoded side by side: their
    // readers keep all their state per call (libjpeg's only process-wide
    // data is its thread-local record of the processor's features), and the
    // library's message hook is set once and then only read. Anything else
    // goes through the readers one file at a time, since not every reader of
    // the image library is known to keep its state per call.
    static const unsigned char PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char JpegSignature[2] = {0xFF, 0xD8};
    unsigned char head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    const bool png = got == sizeof head && std::memcmp(head, PngSignature, sizeof PngSignature) == 0;
    const bool jpeg = got >= sizeof JpegSignature && std::memcmp(head, JpegSignature, sizeof JpegSignature) == 0;
    GdImage image;
    if (png || jpeg) {
        image = DecodeImage(file, &frame.failure, &frame.lossy);
    } else {
        std::lock_guard<std::mutex> lock(oneAtATime_);
        image = DecodeImage(file, &frame.failure, &frame.lossy);
    }
    std::fclose(file);
    if (!image) {
        frame.outcome = frame.failure.damage.empty() ? Outcome::Unrecognized : Outcome::Damaged;
        return;
    }
    frame.outcome = Outcome::Decoded;
    // This thread is one of several decoding side by side, so it converts
    // its frame alone.
    frame.size = LoadFrame(*image, frame.pixels, false);
}
