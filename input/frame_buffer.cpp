#include "input/frame_buffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/parallel_rows.h"
#include "core/gif_check.h"
#include "input/jpeg_check.h"

void FrameBuffer::Resize(size_t words) {
    if (words > capacity_) {
        // Frames are usually all the same size, so grow to exactly what is
        // asked: spare capacity would only be wasted.
        std::unique_ptr<uint32_t[]> grown(new uint32_t[words]);
        if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(uint32_t));
        std::fill(grown.get() + size_, grown.get() + words, 0u);
        data_ = std::move(grown);
        capacity_ = words;
    } else if (words > size_) {
        std::fill(data_.get() + size_, data_.get() + words, 0u);
    }
    size_ = words;
}

namespace {

// What the image library said during the current reader's attempt. Trying
// the next format is the normal path, so nothing is printed here; the first
// message of the reader whose format the file has tells why it was refused.
std::vector<std::string> gLibraryMessages;

void CollectLibraryMessage(int, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    gLibraryMessages.emplace_back(text);
}

// The library's own reason without its prefix ("gd-png: fatal libpng error: ")
// and line break.
std::string Reason(const std::string& message) {
    std::string reason = message;
    const size_t prefix = reason.find("error: ");
    if (prefix != std::string::npos) reason.erase(0, prefix + 7);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    return reason.empty() ? "cannot be decoded" : reason;
}

gdImagePtr ReadJpeg(FILE* file) {
    // With warnings on, the reader reports data it had to make up (a
    // truncated or corrupt file) instead of filling the gap silently.
    return gdImageCreateFromJpegEx(file, 0);
}

struct Format {
    const char* name;
    const char* signature;
    size_t signatureLength;
    gdImagePtr (*read)(FILE*);
};

// In the order they are tried.
const Format kFormats[] = {
    {"PNG", "\x89PNG\r\n\x1a\n", 8, gdImageCreateFromPng},
    {"GIF", "GIF8", 4, gdImageCreateFromGif},
    {"JPEG", "\xFF\xD8", 2, ReadJpeg},
};

bool HasSignature(FILE* file, const Format& format) {
    char head[8] = {};
    std::rewind(file);
    const size_t got = std::fread(head, 1, format.signatureLength, file);
    return got == format.signatureLength && std::memcmp(head, format.signature, got) == 0;
}

}  // namespace

GdImage DecodeImage(FILE* file, DecodeFailure* failure) {
    static const bool collecting = (gdSetErrorMethod(CollectLibraryMessage), true);
    (void)collecting;
    if (failure) *failure = DecodeFailure{};
    for (const Format& format : kFormats) {
        gLibraryMessages.clear();
        const bool ours = HasSignature(file, format);
        // Checked before the reader runs: the readers allocate (and the JPEG
        // reader fills) the whole announced picture even when the data for
        // it is missing.
        std::string problem;
        if (ours && format.read == gdImageCreateFromGif) GifImageIsComplete(file, problem);
        if (ours && format.read == ReadJpeg) JpegSizeIsPlausible(file, problem);
        if (problem.empty()) {
            // Each reader may stop anywhere in the file, so every attempt
            // starts from the beginning again.
            std::rewind(file);
            GdImage image(format.read(file));
            const bool warned = format.read == ReadJpeg && !gLibraryMessages.empty();
            if (image && !warned) return image;
            if (ours) problem = gLibraryMessages.empty() ? "cannot be decoded" : Reason(gLibraryMessages.front());
        }
        if (!problem.empty()) {
            // A picture partly made up would be placed as if it were real.
            if (failure) {
                failure->damage = std::string(format.name) + " file (" + problem + ")";
                // The library's words for a failed allocation ("cannot
                // allocate image data"), as opposed to a size it refuses.
                failure->outOfMemory = problem.find("cannot allocate") != std::string::npos;
            }
            return nullptr;
        }
    }
    return nullptr;
}

FrameSize LoadFrame(const gdImage& image, FrameBuffer& frame, bool parallel) {
    gdImagePtr im = const_cast<gdImagePtr>(&image);  // gd's getters take non-const pointers
    const unsigned width = static_cast<unsigned>(gdImageSX(im));
    const unsigned height = static_cast<unsigned>(gdImageSY(im));
    frame.Resize(static_cast<size_t>(width) * height);
    uint32_t* out = frame.data();
    const bool trueColor = gdImageTrueColor(im);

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
