// The sparse canvas of 256x256 blocks on which frames are placed, and the
// readers of its pictures and of its background.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/motion.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "pixels/block.h"
#include "pixels/playback_count.h"

struct Block {
    // The number of the canvas's last write that touched the block. A
    // reader that keeps something made from the block remembers the stamp
    // it read, and knows that the block changed when the stamp did; any
    // number of readers can follow the same block that way, and the canvas
    // tells them where it changed (Canvas::ChangedSince).
    uint64_t stamp = 0;
    PixelBlockPtr storage;
};

class Canvas {
public:
    static constexpr int Origin = 0x40000000;  // keeps coordinates positive in every direction

    struct Point { int x = Origin, y = Origin; };
    struct Bounds { int xmin = Origin, ymin = Origin, xmax = Origin, ymax = Origin; };
    using BlockRow = std::map<int, Block>;
    using BlockMap = std::map<int, BlockRow>;

    // Blocks keep what `pixels` asks for; it must outlive the canvas.
    explicit Canvas(const PixelSettings& pixels) : pixels_(&pixels) {}
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Empties the canvas; prints " Resetting".
    void Reset();
    // Whether a frame of that size moved by `motion` from the last one
    // stays within the canvas's coordinates: every pixel position, and the
    // distance between any two, must fit an int. That leaves room of about
    // 2^30 pixels from the first frame's corner in every direction
    // (ReachFromFirstFrame).
    bool FrameFits(Motion motion, unsigned width, unsigned height) const;
    static constexpr int ReachFromFirstFrame = Origin;
    // Moves origo by the motion and writes the frame there.
    void PlaceFrame(const uint32_t* frame, unsigned width, unsigned height, Motion motion);
    // Writes a frame rectangle (row stride = width) into the blocks at canvas (x, y).
    void PutPixels(const uint32_t* frame, int x, int y, unsigned width, unsigned height,
                   unsigned frameNumber);
    // The canvas as `method` shows it at frame `frameNumber`; NoPixel where
    // nothing is known. Reads the blocks on all threads; one picture at a
    // time, and never while a frame is being placed.
    std::vector<uint32_t> GetPicture(PixelMethod method, unsigned frameNumber, int x, int y, unsigned width,
                                     unsigned height) const;
    // GetPicture's pictures of frames first .. first + count - 1, read
    // together: each band of rows is read at every frame in turn by one
    // thread, so reading several frames wakes the team once.
    std::vector<std::vector<uint32_t>> GetPictures(PixelMethod method, unsigned first, unsigned count, int x, int y,
                                                   unsigned width, unsigned height) const;
    // The colour count of GetPicture's pictures 0 .. pictures - 1 of `method`
    // over the rectangle, made from the blocks' records without rendering a
    // picture (PlaybackCount), into `count`; false, with `count` left
    // unusable, when the blocks cannot tell it (a method or setting whose
    // pictures are not plain playback). Reads on all threads.
    bool CountPlayback(PixelMethod method, unsigned pictures, int x, int y, unsigned width, unsigned height,
                       PlaybackCount& count) const;
    // Whether every block can make that count for `method` (CountPlayback
    // then succeeds on any rectangle).
    bool CountsPlayback(PixelMethod method) const;
    // The background picture (what the canvas alignment reads) over a
    // rectangle, into `out`, which is reused from call to call.
    void GetBackground(int x, int y, unsigned width, unsigned height, std::vector<uint32_t>& out) const;
    // The same into rows of `stride` words at `out`, leaving the pixels
    // where the canvas holds no block as they were. Reads on all threads,
    // unless called from a parallel region; any number of these reads may
    // run at once.
    void GetBackground(int x, int y, unsigned width, unsigned height, uint32_t* out, size_t stride) const;
    // The same at some pixels of the rectangle only: `at` lists `count` of
    // them in ascending order, as row * width + column, and each goes to
    // out[row * stride + column], NoPixel where the canvas holds no block;
    // nothing else is written. For a read that needs a scattered few of a
    // rectangle's pixels: one thread, one block read per block the
    // rectangle touches.
    void GetBackgroundAt(int x, int y, unsigned width, unsigned height, const uint32_t* at, size_t count,
                         uint32_t* out, size_t stride) const;
    // Prints the frame's position line and counts the frame.
    void FinishFrame();

    // A rectangle of canvas pixels, [x0, x1) x [y0, y1).
    struct Area {
        long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool Empty() const { return x0 >= x1 || y0 >= y1; }
    };
    // The bounding box of the pixels within `within` that the writes after
    // the one numbered `stamp` (a block's stamp as a reader saw it) may
    // have changed; empty when none did. A Reset changes every pixel.
    Area ChangedSince(uint64_t stamp, Area within) const;
    // The number of the last write so far: a reader that keeps what it read
    // now asks ChangedSince with it later.
    uint64_t writes() const { return writes_; }

    Point origo() const { return origo_; }
    const Bounds& bounds() const { return bounds_; }
    unsigned frameCounter() const { return frameCounter_; }
    // Blocks in ascending (row, column) order, for the canvas alignment.
    const BlockMap& blocks() const { return blocks_; }

private:
    const PixelSettings* pixels_;
    Point origo_;
    Bounds bounds_;
    BlockMap blocks_;
    unsigned frameCounter_ = 0;
    // Writes (PutPixels calls and Resets) since the canvas was made, which
    // number the blocks' stamps; never reset, so that a block made again
    // after a Reset is not taken for the one a reader saw before.
    uint64_t writes_ = 0;
    // What the latest writes covered, written_[n - firstKept_] for write n:
    // a frame's rectangle, or for a Reset the whole plane. A few words per
    // frame, so that a reader re-reads only what changed since its last
    // look. Only the latest KeptWrites or so are kept: a reader that looks
    // again after longer is told that everything may have changed, so a
    // long run does not keep a record of every frame.
    static constexpr size_t KeptWrites = 1024;
    std::vector<Area> written_;
    uint64_t firstKept_ = 1;
    void RecordWrite(const Area& area);
};
