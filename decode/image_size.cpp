/*
 * Parses picture headers by hand to learn the announced width and height, without decoding a
 * pixel. ReadDeclaredSize asks KindOfFile for the format, takes a PNG's size from the first 24
 * bytes and hands GIF and JPEG files to walkers that skip blocks until the size turns up.
 * DecoderWouldMake takes such a size and tests it against fixed limits before the format's own
 * check. Both share the caller's FILE and rewind it after reading.
 */
#include "decode/image_size.h"

#include <climits>
#include <cstring>
#include <string>

#include "decode/file_signature.h"
#include "decode/gif_check.h"
#include "decode/jpeg_check.h"

namespace {

// Gives 0 at the end of the file and sets `ended`, which it never clears, so callers can read
// several bytes and test once.
unsigned Byte(FILE* file, bool& ended) {
    const int c = std::fgetc(file);
    if (c == EOF) ended = true;
    return c == EOF ? 0u : static_cast<unsigned>(c);
}

bool GifSize(FILE* file, DeclaredSize& size) {
    bool ended = false;
    std::fseek(file, 10, SEEK_SET);
    const unsigned screenFlags = Byte(file, ended);
    // Skips two more screen bytes and the global colour table, 3 bytes for each of 2^(n+1)
    // colours: flags 0xF7 give 3 << 8 = 768.
    std::fseek(file, 2 + ((screenFlags & 0x80) ? 3L << ((screenFlags & 7) + 1) : 0L), SEEK_CUR);
    // Extensions (label, then sub-blocks) up to the first image descriptor.
    for (unsigned introducer; !ended && (introducer = Byte(file, ended)) == 0x21;) {
        Byte(file, ended);
        for (unsigned length; !ended && (length = Byte(file, ended)) != 0;) std::fseek(file, length, SEEK_CUR);
    }
    unsigned d[8];
    for (unsigned& b : d) b = Byte(file, ended);
    if (ended) return false;
    // The first four bytes are the image's position; the size follows low byte first, so 0x40,
    // 0x01 is 320.
    size.width = d[4] | d[5] << 8;
    size.height = d[6] | d[7] << 8;
    size.palette = true;
    return true;
}

bool JpegSize(FILE* file, DeclaredSize& size) {
    bool ended = false;
    std::fseek(file, 2, SEEK_SET);
    while (!ended) {
        unsigned c = Byte(file, ended);
        while (!ended && c != 0xFF) c = Byte(file, ended);
        while (!ended && (c = Byte(file, ended)) == 0xFF) {}
        if (ended) break;
        if (c == 0xD8 || (c >= 0xD0 && c <= 0xD7) || c == 0x01) continue;  // markers without a length
        const unsigned length = Byte(file, ended) << 8 | Byte(file, ended);
        if (c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC) {
            Byte(file, ended);  // sample precision
            size.height = Byte(file, ended) << 8;
            size.height |= Byte(file, ended);
            size.width = Byte(file, ended) << 8;
            size.width |= Byte(file, ended);
            return !ended;
        }
        // The length counts its own two bytes; anything smaller would wrap in the unsigned
        // subtraction.
        if (length < 2 || std::fseek(file, length - 2, SEEK_CUR) != 0) break;
    }
    return false;
}

}  // namespace

bool ReadDeclaredSize(FILE* file, DeclaredSize& size) {
    const FileKind kind = KindOfFile(file);
    unsigned char head[24] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    bool known = false;
    size = DeclaredSize{};
    if (kind == FileKind::Png && got == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        // Widened before the shift because a top byte of 0x80 or more would overflow an int.
        size.width = static_cast<unsigned long long>(head[16]) << 24 | head[17] << 16 | head[18] << 8 | head[19];
        size.height = static_cast<unsigned long long>(head[20]) << 24 | head[21] << 16 | head[22] << 8 | head[23];
        known = true;
    } else if (kind == FileKind::Gif && got >= 13) {
        known = GifSize(file, size);
    } else if (kind == FileKind::Jpeg) {
        known = JpegSize(file, size);
    }
    std::rewind(file);
    return known;
}

// Sides of at most 32 bits, as ReadDeclaredSize gives, multiply without wrapping.
bool DecoderWouldMake(FILE* file, const DeclaredSize& size) {
    // The image library's own limits: the pixel count and a row's bytes must
    // fit an int; libpng takes no side over a million pixels.
    if (size.width == 0 || size.height == 0 || size.width * size.height > INT_MAX || size.width > INT_MAX / 4)
        return false;
    std::string problem;
    bool makes = true;
    switch (KindOfFile(file)) {
    case FileKind::Png: makes = size.width <= 1000000 && size.height <= 1000000; break;
    case FileKind::Gif: makes = GifImageIsComplete(file, problem); break;
    case FileKind::Jpeg: makes = JpegSizeIsPlausible(file, problem); break;
    default: break;
    }
    std::rewind(file);
    return makes;
}
