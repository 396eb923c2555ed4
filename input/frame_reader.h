// Input files decoded ahead of their use: worker threads open and decode the
// next few files of the list while the main thread masks, aligns and places
// the current frame. Frames come back strictly in list order, a bounded
// number of them decoded ahead, and a file that cannot be opened or decoded
// comes back as such at its place in the order, so the caller reports it
// there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/frame_buffer.h"

class FrameReader {
public:
    enum class Outcome { Decoded, OpenFailed, Damaged, Unrecognized, TooLarge };
    struct Frame {
        Outcome outcome = Outcome::Decoded;
        int openError = 0;      // errno of the failed open
        DecodeFailure failure;  // why a damaged file was refused
        std::string tooLarge;   // for TooLarge: "WxH pixels need about 17.6 GB, more than the 2.0 GB there is"
        FrameBuffer pixels;
        FrameSize size;
        bool lossy = false;  // the file keeps colours only approximately (JPEG)
    };

    // Starts `workers` threads that keep up to `ahead` files (at least one)
    // decoded; as many as can be started, and when not one can, Next
    // decodes each file itself. `files` must outlive the reader.
    // `placedBytesPerPixel` is what placing a frame adds per pixel of it:
    // a file whose header announces a picture that decoding (the image and
    // the frame, 8 bytes per pixel) and placing could not fit into
    // AvailableMemory() is not decoded but comes back TooLarge.
    FrameReader(const std::vector<std::string>& files, unsigned workers, unsigned ahead,
                unsigned placedBytesPerPixel = 0);
    // Stops the workers once their current file is done.
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next file of the list, waiting until it is decoded. The frame is
    // the caller's until the next call; call at most once per file.
    Frame& Next();

    // Workers worth having on this machine: decoding is a third to a half
    // of the work per frame, so two keep the main thread fed; every further
    // one would hold another frame and another image being decoded (about
    // 0.85 MB at 320x240) for no gain in time.
    static unsigned DefaultWorkers();

private:
    void Work();
    void Read(size_t index, Frame& frame);

    const std::vector<std::string>& files_;
    const unsigned placedBytesPerPixel_;
    std::vector<Frame> slots_;  // file i goes into slot i % slots_.size()
    std::vector<char> ready_;   // per slot: holds its file, not yet handed out
    size_t claimed_ = 0;        // files taken by workers so far
    size_t released_ = 0;       // files the caller is done with
    size_t delivered_ = 0;      // files handed out
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable workWanted_, frameDone_;
    std::mutex oneAtATime_;  // for readers other than PNG's and JPEG's (see Read)
    std::vector<std::thread> workers_;
};
