// Writing an image file behind the caller's back: the encoding and the write
// of one image run on a thread of their own while the caller renders the
// next picture. Only one write is under way at a time, and the caller waits
// for it before anything it prints or writes next, so messages and files
// come in the same order as when every write is done on the spot.
// Layer: output/ uses input/, palette/, dither/, color/ and core/.
#pragma once

#include <string>
#include <thread>

#include <gd.h>

class WriteBehind {
public:
    WriteBehind() = default;
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    ~WriteBehind() { Wait(); }

    // Hands the image over, as WriteImageFile takes it (a null image is a
    // failure reported there); waits for the previous write first.
    void Start(gdImagePtr image, bool gif, std::string fileName);
    // Returns once the write under way, if any, is done.
    void Wait();

    // After Wait: whether the last write started failed, and how many have.
    bool lastFailed() const { return lastFailed_; }
    unsigned failures() const { return failures_; }

private:
    std::thread thread_;
    bool lastFailed_ = false;  // set by the write's thread, read after joining it
    unsigned failures_ = 0;
};
