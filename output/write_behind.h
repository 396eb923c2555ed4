// Writing image files behind the caller's back: images are encoded on a few
// threads of their own, several at a time, while the caller renders the next
// pictures. Everything that shows (the message that goes with a file, the
// file itself, the messages of a failed write) is done strictly in the order
// the images were handed over, one after another, so messages and files come
// in the same order as when every write is done on the spot. The images in
// flight are bounded: a few palette images (a byte per pixel) at once, a
// truecolour one (four bytes per pixel) only on its own, so that the writer
// never holds more than about one truecolour picture.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gd.h>

#include "core/file_format.h"

class WriteBehind {
public:
    // `encoders` threads encode at most as many images at once; 0 takes
    // EncodersFor(the OpenMP thread count). When not one thread can be
    // started, each image is encoded and written by Start itself.
    explicit WriteBehind(unsigned encoders = 0);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    ~WriteBehind();

    // Waits until an image of that kind may be handed over. Called before
    // the image is made, it keeps the picture being made from adding to
    // those in flight.
    void MakeRoom(bool truecolour);
    // Hands the image over, as WriteImageFile takes it (a null image is a
    // failure reported in its turn), after MakeRoom for its kind. `message` goes to stderr (and is flushed) right before the
    // file is written, in turn with everything handed over before.
    void Start(std::string message, gdImagePtr image, FileFormat format, std::string fileName);
    // Returns once everything handed over is done: messages printed, files
    // written.
    void Wait();

    // After Wait: whether the last write handed over failed, and how many
    // have.
    bool lastFailed() const { return lastFailed_; }
    unsigned failures() const { return failures_; }

    // Encoders for a program of `threads` threads: enough to keep up with the
    // rendering, few enough that the pictures in flight cost little memory.
    static unsigned EncodersFor(int threads);

private:
    struct Job {
        std::string message;
        gdImagePtr image;
        FileFormat format;
        std::string fileName;
        bool made;             // image was not null
        bool encoded = false;  // `bytes` and `ok` are set
        bool ok = false;
        std::vector<unsigned char> bytes;
    };

    void Work();
    // With the lock held: encodes the next job not yet taken (unlocked
    // meanwhile), then writes out what is ready.
    void EncodeNext(std::unique_lock<std::mutex>& lock);
    // With the lock held: writes out the jobs at the front that are encoded,
    // unless another thread is already doing so.
    void Finish(std::unique_lock<std::mutex>& lock);

    const unsigned encoders_;
    std::mutex mutex_;
    std::condition_variable work_;   // a job to encode, or stop
    std::condition_variable done_;   // a job finished
    std::deque<Job> jobs_;           // handed over and not yet finished, in order
    size_t nextToEncode_ = 0;        // index into jobs_
    bool finishing_ = false;         // a thread is writing out jobs_.front()
    bool stop_ = false;
    bool lastFailed_ = false;  // both set by the thread writing, under the lock
    unsigned failures_ = 0;
    std::vector<std::thread> threads_;  // started with the first image, as many as can be
    bool threadsTried_ = false;
};
