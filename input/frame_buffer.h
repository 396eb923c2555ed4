// Decoding one input file into the frame buffer of pixel words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include <gd.h>

#include "decode/image_decode.h"

// The current frame: width x height words, row-major, reused from frame to
// frame. Growing within the capacity keeps the storage; growing beyond it
// allocates exactly the new size; shrinking only lowers the size.
class FrameBuffer {
public:
    FrameBuffer() = default;
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    // Frames decoded on one thread are handed to another by moving their
    // storage; the buffer moved from is left empty.
    FrameBuffer(FrameBuffer&& other) noexcept { Swap(other); }
    FrameBuffer& operator=(FrameBuffer&& other) noexcept {
        FrameBuffer gone;
        gone.Swap(other);
        Swap(gone);
        return *this;
    }
    void Swap(FrameBuffer& other) noexcept {
        data_.swap(other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    void Resize(size_t words);
    uint32_t* data() { return data_.get(); }
    const uint32_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    uint32_t& operator[](size_t i) { return data_[i]; }
    uint32_t operator[](size_t i) const { return data_[i]; }

private:
    std::unique_ptr<uint32_t[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Tries PNG, then GIF, then JPEG on the open file, rewinding between the
// attempts; the file name plays no part. Null when no reader accepts it.
// A file that starts like one of the formats but is truncated or corrupt
// (the reader fails, warns, or would return a partly decoded picture) is
// refused too, and `failure` then tells why; it stays empty for a file of
// none of the formats. The readers' own complaints are silenced from the
// first call on. Frames may be decoded on several threads at once. `lossy`,
// when given, says whether the file's format keeps colours only
// approximately (JPEG).
GdImage DecodeImage(FILE* file, DecodeFailure* failure = nullptr, bool* lossy = nullptr);

struct FrameSize {
    unsigned width = 0, height = 0;
};

// Resizes the buffer to the image and copies its pixels, rows split over the
// threads unless `parallel` is false.
FrameSize LoadFrame(const gdImage& image, FrameBuffer& frame, bool parallel = true);
