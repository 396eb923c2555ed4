// The sparse canvas of 256x256 blocks on which frames are placed, and the
// saving of its still pictures and animation frames.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gd.h>

#include "core/motion.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "dither/bayer.h"
#include "dither/dither_palette.h"
#include "output/plan_cache.h"
#include "output/transform_cache.h"
#include "output/write_behind.h"
#include "pixels/block.h"

// What saving reads besides the pixel settings: where the files go and,
// with --quantize steps, how the palette is made, colours are compared and
// pictures are dithered.
struct SaveSettings {
    const OutputSettings& output;
    const PaletteSettings& palette;
    const ColorDiffSettings& colorDiff;
    const DitherSettings& dither;
    const DeltaEFormula* deltaEFormula = nullptr;  // the run's compiled --deltae formula, if any
};

struct Block {
    // The number of the canvas's last write that touched the block. A
    // reader that keeps something made from the block remembers the stamp
    // it read, and knows that the block changed when the stamp did; any
    // number of readers can follow the same block that way.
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

    // Saving (canvas/save.cpp): every requested method, or one of them,
    // through the colour transformation of `transform` (null: none).
    void Save(const SaveSettings& settings, TransformCache* transform);
    void SaveMethod(const SaveSettings& settings, TransformCache* transform, PixelMethod method);
    void SaveFrame(const SaveSettings& settings, TransformCache* transform, PixelMethod method, unsigned frameIndex,
                   unsigned fileNumber);
    // Files that could not be made or written: each is reported, and the
    // save goes on with the next one.
    unsigned failedOutputs() const { return writer_.failures(); }

    Point origo() const { return origo_; }
    const Bounds& bounds() const { return bounds_; }
    unsigned frameCounter() const { return frameCounter_; }
    // Blocks in ascending (row, column) order, for the canvas alignment.
    const BlockMap& blocks() const { return blocks_; }
    const PixelSettings& pixelSettings() const { return *pixels_; }

private:
    // Counts and reduces the colours of `frameCount` pictures of `method`
    // and installs the dither palette the writer uses for them.
    void InstallPalette(const SaveSettings& settings, TransformCache* transform, PixelMethod method,
                        unsigned frameCount);
    // Makes the image of the picture and hands it to the writer.
    void Write(const SaveSettings& settings, TransformCache* transform, const uint32_t* picture, unsigned frameIndex,
               unsigned width, unsigned height, bool gif, std::string message, const std::string& fileName);
    // The image of one picture: truecolour, or through the installed palette.
    gdImagePtr MakeImage(const SaveSettings& settings, TransformCache* transform, const uint32_t* picture, unsigned frameIndex,
                         unsigned width, unsigned height);

    const PixelSettings* pixels_;
    Point origo_;
    Bounds bounds_;
    BlockMap blocks_;
    std::vector<uint32_t> lastSavedPixels_;
    std::string lastSavedName_;
    // The dithering state of the method being saved (with --quantize only).
    DitherPalette ditherPalette_;
    DitherMatrices ditherMatrices_;
    PlanCache planCache_;  // plans of ditherPalette_, per writer thread
    WriteBehind writer_;  // the image files being encoded and written while the next pictures are rendered
    unsigned frameCounter_ = 0;
    // Writes (PutPixels calls) since the canvas was made, which number the
    // blocks' stamps; never reset, so that a block made again after a Reset
    // is not taken for the one a reader saw before.
    uint64_t writes_ = 0;
};
