#include "output/write_behind.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "output/image_writer.h"

unsigned WriteBehind::EncodersFor(int threads) {
    // A GIF animation frame takes longer to encode than to render, and
    // about three encoded at once keep up with the rendering; more would
    // only hold more pictures.
    return static_cast<unsigned>(std::clamp(threads / 4, 1, 3));
}

WriteBehind::WriteBehind(unsigned encoders)
    : encoders_(encoders ? encoders : EncodersFor(omp_get_max_threads())) {}

WriteBehind::~WriteBehind() {
    Wait();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WriteBehind::MakeRoom(bool truecolour) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return truecolour ? jobs_.empty() : jobs_.size() < encoders_; });
}

void WriteBehind::Start(std::string message, gdImagePtr image, FileFormat format, std::string fileName) {
    MakeRoom(image && gdImageTrueColor(image));
    std::unique_lock<std::mutex> lock(mutex_);
    if (!threadsTried_) {
        threadsTried_ = true;
        try {
            for (unsigned i = 0; i < encoders_; ++i) threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // No room for another thread (an address-space limit): those
            // that started do the work, or, with none, the caller does.
        }
    }
    jobs_.push_back(Job{std::move(message), image, format, std::move(fileName), image != nullptr, false, false, {}});
    if (threads_.empty()) {
        EncodeNext(lock);
        return;
    }
    lock.unlock();
    work_.notify_one();
}

void WriteBehind::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return jobs_.empty(); });
}

void WriteBehind::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || nextToEncode_ < jobs_.size(); });
        if (nextToEncode_ >= jobs_.size()) return;  // stopping, nothing left
        EncodeNext(lock);
    }
}

void WriteBehind::EncodeNext(std::unique_lock<std::mutex>& lock) {
    // A deque keeps its elements in place while others are added at the
    // back; this one is removed only after it is marked encoded.
    Job& job = jobs_[nextToEncode_++];
    lock.unlock();
    const bool ok = EncodeImageFile(job.image, job.format, job.bytes);
    lock.lock();
    job.ok = ok;
    job.encoded = true;
    Finish(lock);
}

void WriteBehind::Finish(std::unique_lock<std::mutex>& lock) {
    if (finishing_) return;  // that thread will come to this job too
    finishing_ = true;
    while (!jobs_.empty() && jobs_.front().encoded) {
        Job job = std::move(jobs_.front());
        lock.unlock();
        if (!job.message.empty()) {
            std::fputs(job.message.c_str(), stderr);
            std::fflush(stderr);
        }
        const bool written = WriteEncodedFile(job.made, job.ok, job.bytes, job.fileName);
        job.bytes = std::vector<unsigned char>();
        lock.lock();
        lastFailed_ = !written;
        if (!written) ++failures_;
        // Removed only now, so that Wait returns after the write and Start
        // counts it as in flight until then.
        jobs_.pop_front();
        --nextToEncode_;
        done_.notify_all();
    }
    finishing_ = false;
}
