// The storage of one 256x256 canvas block and the descriptor of the storage
// class chosen for a run.
//
// A block keeps, for each of its 65536 pixels, exactly the record that the
// run's pixel methods need. Single pixels are read and written through one
// virtual call each; the storage classes read and write whole rectangles
// (or read lists of pixels) with one virtual call per rectangle or list and
// a loop over their own records, as placing and reading frames go through
// rectangles. Every block reads the
// run's pixel settings through the pointer it was created with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/settings.h"

class PlaybackCount;

constexpr unsigned BlockSide = 256;
constexpr unsigned BlockPixels = BlockSide * BlockSide;

class Array256x256of_Base {
public:
    // `settings` must outlive the block.
    explicit Array256x256of_Base(const PixelSettings& settings) : settings_(&settings) {}
    virtual ~Array256x256of_Base() = default;
    virtual uint32_t GetPixel(PixelMethod method, unsigned index, unsigned frameno) const = 0;
    virtual void PutPixel(unsigned index, uint32_t colour, unsigned frameno) = 0;

    const PixelSettings& settings() const { return *settings_; }

    // out/in already point at the word for (x, y); stride counts words. The
    // rectangle lies inside the block.
    void GetBackgroundBlock(uint32_t* out, unsigned stride) const;
    // Readers of disjoint rows may run at the same time, between writes.
    virtual void GetRect(PixelMethod method, unsigned frameno, uint32_t* out, unsigned stride, unsigned x, unsigned y,
                         unsigned width, unsigned height) const;
    // Called once, with no reader running, before the rectangles of one
    // picture of `method` are read, so the storage can get ready for many
    // reads at one frame (the animated methods keep their backgrounds).
    virtual void PrepareRead(PixelMethod method) { (void)method; }
    // Adds to `count` what the pictures 0 .. pictures - 1 of `method` show in
    // the rectangle (PlaybackCount), or returns false when the class cannot
    // tell that from its records. Any number of these reads may run at once,
    // between writes.
    // Whether CountPlayback can tell the pictures of `method`.
    virtual bool CountsPlayback(PixelMethod method) const {
        (void)method;
        return false;
    }
    virtual bool CountPlayback(PixelMethod method, unsigned pictures, unsigned x, unsigned y, unsigned width,
                               unsigned height, PlaybackCount& count) const {
        (void)method, (void)pictures, (void)x, (void)y, (void)width, (void)height, (void)count;
        return false;
    }
    // Any number of these reads may run at once, between writes.
    virtual void GetBackgroundRect(uint32_t* out, unsigned stride, unsigned x, unsigned y, unsigned width,
                                   unsigned height) const = 0;
    // The background at a list of the block's pixels (indices y * BlockSide
    // + x), pixel i into out[origin + (i / BlockSide) * stride + i % BlockSide];
    // nothing else is written. For reads that only need scattered pixels:
    // one call per block and list, not per pixel.
    virtual void GetBackgroundAt(uint32_t* out, ptrdiff_t origin, size_t stride, const uint16_t* indices,
                                 size_t count) const = 0;
    // Words above 0x7EFFFFFF (transparent or masked) are not stored. Writes
    // to different blocks may run at the same time: a block's records and
    // the pool of their lists are its own.
    virtual void PutRect(unsigned frameno, const uint32_t* in, unsigned stride, unsigned x, unsigned y,
                         unsigned width, unsigned height) = 0;
    // Whether a rectangle may also be written in two steps, so that rows of
    // one block can be written on several threads at once.
    virtual bool PutsRowsSideBySide() const = 0;
    // Called once, with no reader or writer running, before the first steps
    // of a rectangle, so the storage can drop what its reads kept (the
    // animated methods' backgrounds), which no thread of the first step may.
    virtual void PrepareWrite() {}
    // The first step, for blocks that put rows side by side: writes the
    // pixels that need no new room for their lists and appends the indices
    // (y * BlockSide + x) of the others, in row-major order, to `later`.
    // Calls for disjoint rows of one block may run at the same time.
    virtual void PutRectInPlace(unsigned frameno, const uint32_t* in, unsigned stride, unsigned x, unsigned y,
                                unsigned width, unsigned height, std::vector<uint16_t>& later) = 0;
    // The second step: writes the pixels at `indices` of the rectangle whose
    // pixel (x, y) is `in`. Given every list of the first step in row order,
    // the block ends exactly as after PutRect, its pool included.
    virtual void PutLater(unsigned frameno, const uint32_t* in, unsigned stride, unsigned x, unsigned y,
                          const uint16_t* indices, size_t count) = 0;

protected:
    Array256x256of_Base(const Array256x256of_Base&) = default;
    Array256x256of_Base& operator=(const Array256x256of_Base&) = default;

    const PixelSettings* settings_;
};

// One constant descriptor per concrete storage class.
struct PixelImplementation {
    Array256x256of_Base* (*Create)(const PixelSettings& settings);
    Array256x256of_Base* (*Clone)(const Array256x256of_Base& source);
    void (*Assign)(Array256x256of_Base& target, const Array256x256of_Base& source);
    const char* (*Name)();
    uint16_t Size;         // bytes of the fixed per-pixel record
    uint16_t DynamicSize;  // per-pixel allowance for lists that grow: 0, 16 or 32
    unsigned Provided;     // mask of the methods the class answers
};

// The class for the method mask of these settings
// (1<<BgMethod | 1<<BgMethod0 | 1<<BgMethod1 | PixelMethods). Cheap enough to
// ask for every new block: a walk over a few dozen table rows.
const PixelImplementation& PixelImplementationFor(const PixelSettings& settings);

// Owning handle to one block; null until first ensured.
class PixelBlockPtr {
public:
    PixelBlockPtr() = default;
    PixelBlockPtr(const PixelBlockPtr& other);
    PixelBlockPtr& operator=(const PixelBlockPtr& other);
    PixelBlockPtr(PixelBlockPtr&& other) noexcept : block_(other.block_), impl_(other.impl_) {
        other.block_ = nullptr;
    }
    ~PixelBlockPtr();

    // Creates the block, of the class the settings call for, if there is none.
    void EnsureCreated(const PixelSettings& settings);
    Array256x256of_Base* get() const { return block_; }
    Array256x256of_Base* operator->() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }

private:
    Array256x256of_Base* block_ = nullptr;
    const PixelImplementation* impl_ = nullptr;  // the class that made block_
};
