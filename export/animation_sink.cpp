/*
 * Passes images from the caller's thread to one encoding thread through a short queue. Begin
 * creates the encoder before the thread that uses it, Add makes and queues images, Work encodes
 * them, and End drains the queue before finishing the file. The mutex guards the queue and the
 * flags, and one condition variable wakes both sides.
 */
#include "export/animation_sink.h"

#include <cstdio>

namespace {

// Images made ahead of the encoder: enough that neither waits for the
// other, few enough that they cost little memory.
constexpr size_t ImagesAhead = 2;

}  // namespace

AnimationSink::AnimationSink(const OutputPlan& plan, AnimationEncoderFactory factory, unsigned delay)
    : plan_(plan), factory_(factory), delay_(delay) {}

AnimationSink::~AnimationSink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // Work returns only once the queue is empty, so this join also waits for images still queued.
    if (thread_.joinable()) thread_.join();
    for (const Made& made : images_) gdImageDestroy(made.image);
}

void AnimationSink::Begin(const PictureRun& run) {
    fileName_ = plan_.FileName(*run.output, 0);
    if (run.pictures == 0) return;
    std::fprintf(stderr, "%s: (%d,%d)-(%d,%d), %u frames\n", fileName_.c_str(), 0, 0, run.width, run.height,
                 run.pictures);
    std::fflush(stderr);
    encoder_ = factory_(fileName_, delay_);
    thread_ = std::thread([this] { Work(); });
}

void AnimationSink::Add(std::vector<uint32_t>& picture, unsigned frameIndex, ImageMaker& images) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return images_.size() < ImagesAhead || failed_; });
    if (failed_) return;
    // Making an image takes time, so the lock is released meanwhile and the encoder can go on
    // taking images.
    lock.unlock();
    bool ownColours = false;
    gdImagePtr image = images.Make(picture.data(), frameIndex, &ownColours);
    lock.lock();
    if (!image) {
        std::fprintf(stderr, "framefuse: %s: cannot make an image this large\n", fileName_.c_str());
        unmade_ = failed_ = true;
    } else {
        images_.push_back({image, ownColours});
    }
    lock.unlock();
    changed_.notify_all();
}

void AnimationSink::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !images_.empty(); });
        if (images_.empty()) return;
        const Made made = images_.front();
        images_.pop_front();
        encoding_ = true;
        // After a failure, queued images are still taken and destroyed but not encoded, so the
        // queue empties and End's wait can finish.
        const bool skip = failed_;
        lock.unlock();
        const bool ok = skip || encoder_->Add(*made.image, made.ownColours);
        gdImageDestroy(made.image);
        lock.lock();
        if (!ok) failed_ = true;
        encoding_ = false;
        changed_.notify_all();
    }
}

void AnimationSink::End() {
    if (!encoder_) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The queue is already empty while its last image is being encoded, hence the second
        // condition.
        changed_.wait(lock, [this] { return images_.empty() && !encoding_; });
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // A file that misses frames would pass for the whole animation: it is
    // not written at all. The encoder reports its own failures.
    const bool written = !unmade_ && encoder_->Finish();
    // A missing image skips Finish, but a failed encoder still reaches it, because Finish reports
    // the reason.
    if (!written) ++failures_;
    encoder_.reset();
    stop_ = unmade_ = failed_ = false;
}
