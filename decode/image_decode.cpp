#include "decode/image_decode.h"

#include <atomic>
#include <cstdarg>
#include <vector>

#include <gd_errors.h>

#include "decode/file_signature.h"
#include "decode/gif_check.h"
#include "decode/jpeg_check.h"
#include "decode/wbmp_check.h"

namespace {

// What the image library said during the current reader's attempt: the
// first message of the reader whose format the file has tells why the file
// was refused, and any message of the JPEG reader means it made data up.
// Files are decoded on several threads at once, and the library reports on
// the thread that decodes, so each thread keeps its own.
thread_local std::vector<std::string> gLibraryMessages;
std::atomic<bool> gQuiet{false};

void CollectLibraryMessage(int priority, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    gLibraryMessages.emplace_back(text);
    if (!gQuiet) {
        // As the library itself prints them.
        if (priority == GD_ERROR) std::fputs("GD Error: ", stderr);
        else if (priority == GD_WARNING) std::fputs("GD Warning: ", stderr);
        else if (priority == GD_NOTICE) std::fputs("GD Notice: ", stderr);
        std::vfprintf(stderr, format, copy);
        std::fflush(stderr);
    }
    va_end(copy);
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

struct Format {
    const char* name;
    FileKind kind;  // Unknown: the format has no signature (WBMP)
};

Format FormatOf(ImageReader reader) {
    switch (reader) {
    case ImageReader::Png: return {"PNG", FileKind::Png};
    case ImageReader::Gif: return {"GIF", FileKind::Gif};
    case ImageReader::Jpeg: return {"JPEG", FileKind::Jpeg};
    case ImageReader::Wbmp: return {"WBMP", FileKind::Unknown};
    }
    return {"", FileKind::Unknown};
}

gdImagePtr Read(ImageReader reader, FILE* file) {
    switch (reader) {
    case ImageReader::Png: return gdImageCreateFromPng(file);
    case ImageReader::Gif: return gdImageCreateFromGif(file);
    // With warnings on, the reader reports data it had to make up (a
    // truncated or corrupt file) instead of filling the gap silently.
    case ImageReader::Jpeg: return gdImageCreateFromJpegEx(file, 0);
    case ImageReader::Wbmp: return gdImageCreateFromWBMP(file);
    }
    return nullptr;
}

// Checked before the reader runs: the readers allocate (and the JPEG and
// WBMP readers fill) the whole announced picture even when the data for it
// is missing. Empty when the reader may go ahead.
std::string CheckBeforeReading(ImageReader reader, FILE* file, bool ours) {
    std::string problem;
    if (reader == ImageReader::Gif && ours) GifImageIsComplete(file, problem);
    if (reader == ImageReader::Jpeg && ours) JpegSizeIsPlausible(file, problem);
    // Without a signature an incomplete WBMP is simply not one.
    if (reader == ImageReader::Wbmp && !WbmpIsComplete(file)) problem = "not a complete WBMP";
    return problem;
}

}  // namespace

GdImage DecodeImageFile(FILE* file, std::initializer_list<ImageReader> readers, DecodeFailure* failure,
                        ImageReader* used) {
    // The library's message hook is process-wide: set once, by the first
    // decoding, on whichever thread that is.
    static const bool collecting = (gdSetErrorMethod(CollectLibraryMessage), true);
    (void)collecting;
    if (failure) *failure = DecodeFailure{};
    for (ImageReader reader : readers) {
        const Format format = FormatOf(reader);
        const bool ours = HasSignature(file, format.kind);
        gLibraryMessages.clear();
        std::string problem = CheckBeforeReading(reader, file, ours);
        if (problem.empty()) {
            std::rewind(file);
            GdImage image(Read(reader, file));
            const bool warned = reader == ImageReader::Jpeg && !gLibraryMessages.empty();
            if (image && !warned) {
                if (used) *used = reader;
                return image;
            }
            if (ours) problem = gLibraryMessages.empty() ? "cannot be decoded" : Reason(gLibraryMessages.front());
        }
        if (!ours) continue;
        // A picture partly made up would be placed as if it were real.
        if (failure) {
            failure->damage = std::string(format.name) + " file (" + problem + ")";
            // The library's words for a failed allocation ("cannot allocate
            // image data"), as opposed to a size it refuses.
            failure->outOfMemory = problem.find("cannot allocate") != std::string::npos;
        }
        return nullptr;
    }
    return nullptr;
}

void SilenceImageReaders() { gQuiet = true; }
