/*
 * Turns an open still-image file into a gd image, and that image into rows of 32-bit words.
 * DecodeImage settles which reader accepts the file; LoadFrame then sizes the buffer to the
 * picture and fills every word of it. Growth replaces the storage, so a pointer from data() must
 * be fetched after Resize.
 */
#include "input/frame_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/parallel_rows.h"

void FrameBuffer::Resize(size_t words) {
    if (words > capacity_) {
        // Frames are usually all the same size, so grow to exactly what is
        // asked: spare capacity would only be wasted.
        std::unique_ptr<uint32_t[]> grown(new uint32_t[words]);
        // An empty buffer may have no storage yet, and memcpy must not be given a null pointer.
        if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(uint32_t));
        std::fill(grown.get() + size_, grown.get() + words, 0u);
        data_ = std::move(grown);
        capacity_ = words;
    } else if (words > size_) {
        // These words may still hold an earlier frame: after sizes 100, 40 and 70, words 40 to 69
        // are cleared here.
        std::fill(data_.get() + size_, data_.get() + words, 0u);
    }
    size_ = words;
}

GdImage DecodeImage(FILE* file, DecodeFailure* failure, bool* lossy) {
    SilenceImageReaders();
    ImageReader used = ImageReader::Png;
    GdImage image = DecodeImageFile(file, {ImageReader::Png, ImageReader::Gif, ImageReader::Jpeg}, failure, &used);
    if (lossy) *lossy = image && IsLossy(used);
    return image;
}

FrameSize LoadFrame(const gdImage& image, FrameBuffer& frame, bool parallel) {
    gdImagePtr im = const_cast<gdImagePtr>(&image);  // gd's getters take non-const pointers
    const unsigned width = static_cast<unsigned>(gdImageSX(im));
    const unsigned height = static_cast<unsigned>(gdImageSY(im));
    frame.Resize(static_cast<size_t>(width) * height);
    uint32_t* out = frame.data();
    const bool trueColor = gdImageTrueColor(im);

    // Each call writes only its own row of the buffer, so rows can be converted in any order or at
    // once.
    const auto convertRow = [&](unsigned y) {
        uint32_t* row = out + static_cast<size_t>(y) * width;
        if (trueColor) {
            // The same words gdImageGetTrueColorPixel gives, read directly.
            const int* src = im->tpixels[y];
            for (unsigned x = 0; x < width; ++x) row[x] = static_cast<uint32_t>(src[x]);
        } else {
            for (unsigned x = 0; x < width; ++x)
                row[x] = static_cast<uint32_t>(gdImageGetTrueColorPixel(im, static_cast<int>(x), static_cast<int>(y)));
        }
    };
    if (parallel) {
        ForEachRowParallel(height, width, convertRow);
    } else {
        for (unsigned y = 0; y < height; ++y) convertRow(y);
    }
    return {width, height};
}
