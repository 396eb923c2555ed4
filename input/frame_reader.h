// Input files decoded ahead of their use: worker threads decode the next few
// frames while the main thread masks, aligns and places the current one.
// Frames come back strictly in order, numbered across all files, a bounded
// number of them decoded ahead. Still images are decoded side by side, one
// file per worker; the frames of an animated GIF or a video come one after
// another from the worker that opened it (a video's source may decode them
// on threads of its own, see VideoSource), and no later file is opened
// until it has ended. A file that cannot be opened or decoded, or a source that
// stops at damage, comes back as such at its place in the order, so the
// caller reports it there.
//
// A reader may be made before the run has printed its start-up messages:
// until Begin (or the first Next) its workers already open the files and
// decode the frames of those sources that write nothing themselves (videos
// and animated GIFs), so that a video's first frames, which decode one
// after another, are on their way meanwhile; every other file waits, as its
// decoder may print warnings that must come after those messages.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/frame_source.h"

class FrameReader {
public:
    struct Item {
        // Decoded: `frame` holds the next frame; otherwise why the file gave
        // no (further) frame.
        SourceProblem problem;
        Frame frame;
        size_t file = 0;             // index in the list
        uint64_t frameInFile = 0;    // the frame's number within its file, from 0
        bool severalFrames = false;  // the file is an animation or a video
        // The frame's number in the run: frames decoded before it, in every
        // file. Failures take no number.
        unsigned number = 0;
        SourceOutcome outcome() const { return problem.outcome; }
    };

    // Starts `workers` threads that keep up to `ahead` frames (at least one)
    // decoded; as many as can be started, and with none (or `workers` 0)
    // Next decodes each frame itself. `files` must outlive the reader.
    // `placedBytesPerPixel` is what placing a frame adds per pixel of it: a
    // still image too large for the memory comes back TooLarge undecoded.
    // With `held`, only silent sources are decoded until Begin.
    FrameReader(const std::vector<std::string>& files, unsigned workers, unsigned ahead,
                unsigned placedBytesPerPixel = 0, bool held = false);
    // Stops the workers once their current frame is done.
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Lets the workers decode every file from now on.
    void Begin();
    // The next frame or failure (Begin first, if it was not called),
    // waiting until it is decoded; null once every file has ended. The item
    // is the caller's until the next call. Every file gives at least one
    // item.
    Item* Next();
    // The file the next item will come from (the list's size once all have
    // ended).
    size_t UpcomingFile();

    // Workers worth having on this machine: decoding is a third to a half
    // of the work per frame, so two keep the main thread fed; every further
    // one would hold another frame and another image being decoded (about
    // 0.85 MB at 320x240) for no gain in time.
    static unsigned DefaultWorkers();

private:
    struct Slot {
        Item item;
        bool ready = false;  // holds its item, not yet handed out
        bool last = false;   // the last item of its file
        bool end = false;    // only marks the end of a source whose last frame came before
    };
    void Work();
    Item* DecodeHere();
    // Decodes the next frame of `source` into `item`; false when the source
    // has ended, `item` then telling why (a source without a single frame
    // is a damaged file).
    static bool Fill(FrameSource& source, Item& item, size_t file, uint64_t frame);
    void Stream(FrameSource& source, size_t file, std::unique_lock<std::mutex>& lock);
    bool WaitForSlot(uint64_t item, std::unique_lock<std::mutex>& lock);
    // Before Begin, waits until it is called unless `source` is silent;
    // false when the reader is stopping instead.
    bool MayDecode(const FrameSource& source, std::unique_lock<std::mutex>& lock);
    void Deliver(uint64_t item);

    const std::vector<std::string>& files_;
    const unsigned placedBytesPerPixel_;
    std::vector<Slot> slots_;  // item i goes into slot i % slots_.size()
    size_t claimed_ = 0;       // files taken by workers so far
    bool claimOpen_ = true;    // the file claimed last is known to be a still image, or has ended
    uint64_t numbered_ = 0;    // items given a number so far
    uint64_t released_ = 0;    // items the caller is done with
    uint64_t delivered_ = 0;   // items handed out
    size_t filesEnded_ = 0;    // files whose every item has been handed out
    unsigned framesDelivered_ = 0;
    bool stopping_ = false;
    bool held_ = false;  // Begin not yet called: only silent sources are decoded
    std::mutex mutex_;
    std::condition_variable workWanted_, itemDone_;
    std::vector<std::thread> workers_;
    // Without workers: the file being read and its next frame.
    std::unique_ptr<FrameSource> source_;
    uint64_t sourceFrame_ = 0;
};
