#include "decode/gif_check.h"

#include <cstdint>
#include <vector>

namespace {

// Sequential reading of the file with one flag for "ran out of data". The
// file is read byte by byte, whole, and by one thread: without the lock that
// fgetc takes for every byte once the program has other threads (the
// decoding workers check the files they decode).
struct Reader {
    FILE* file;
    bool ended = false;
    unsigned Byte() {
        const int c = getc_unlocked(file);
        if (c == EOF) { ended = true; return 0; }
        return static_cast<unsigned>(c);
    }
    unsigned Word() { const unsigned lo = Byte(); return lo | (Byte() << 8); }
    void Skip(size_t n) { while (n-- && !ended) Byte(); }
    // Reads data sub-blocks up to the zero-length terminator; appends their
    // bytes to `out` when given. A block the file ends inside adds nothing:
    // the image library reads a block whole or not at all, so its pixels
    // never reach the picture.
    void SubBlocks(std::vector<uint8_t>* out) {
        for (unsigned length; !ended && (length = Byte()) != 0;) {
            const size_t start = out ? out->size() : 0;
            for (unsigned i = 0; i < length && !ended; ++i) {
                const unsigned b = Byte();
                if (out) out->push_back(static_cast<uint8_t>(b));
            }
            if (ended && out) out->resize(start);
        }
    }
};

// The number of pixels the LZW stream yields before its end code, the end of
// the data or an impossible code (which sets `corrupt`); stops counting once
// `wanted` is reached.
uint64_t CountLzwPixels(const std::vector<uint8_t>& data, unsigned minimumCodeSize, uint64_t wanted, bool& corrupt) {
    constexpr unsigned MaxCodes = 4096;
    std::vector<uint32_t> length(MaxCodes, 1);  // pixels each table entry stands for
    const unsigned clear = 1u << minimumCodeSize, end = clear + 1;
    unsigned codeSize = minimumCodeSize + 1, next = clear + 2;
    int previous = -1;
    uint64_t pixels = 0;
    uint32_t bits = 0;
    unsigned bitCount = 0;
    size_t position = 0;
    corrupt = false;
    while (pixels < wanted) {
        while (bitCount < codeSize && position < data.size()) {
            bits |= static_cast<uint32_t>(data[position++]) << bitCount;
            bitCount += 8;
        }
        if (bitCount < codeSize) break;  // the data ran out
        const unsigned code = bits & ((1u << codeSize) - 1);
        bits >>= codeSize;
        bitCount -= codeSize;
        if (code == clear) {
            codeSize = minimumCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) break;
        if (previous < 0) {
            if (code >= clear) { corrupt = true; break; }
            pixels += 1;
        } else if (code <= next) {
            // code == next is the entry being defined: the previous string
            // plus its own first pixel.
            const uint32_t added = length[static_cast<unsigned>(previous)] + 1;
            pixels += code < next ? length[code] : added;
            if (next < MaxCodes) {
                length[next++] = added;
                if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
            }
        } else {
            corrupt = true;
            break;
        }
        previous = static_cast<int>(code);
    }
    return pixels;
}

}  // namespace

bool GifImageIsComplete(FILE* file, std::string& problem) {
    std::rewind(file);
    Reader in{file};
    in.Skip(6);  // "GIF87a" or "GIF89a"; the reader has checked it
    in.Skip(4);  // logical screen size
    const unsigned screenFlags = in.Byte();
    in.Skip(2);
    if (screenFlags & 0x80) in.Skip(3u << ((screenFlags & 7) + 1));
    while (!in.ended) {
        const unsigned introducer = in.Byte();
        if (in.ended) break;
        if (introducer == 0x21) {  // extension: label, then sub-blocks
            in.Byte();
            in.SubBlocks(nullptr);
            continue;
        }
        if (introducer == 0x3B) break;  // the trailer, before any image
        if (introducer != 0x2C) continue;  // the reader skips stray bytes, and so does this walk
        in.Skip(4);  // left, top
        const uint64_t width = in.Word(), height = in.Word();
        const unsigned flags = in.Byte();
        if (flags & 0x80) in.Skip(3u << ((flags & 7) + 1));
        const unsigned minimumCodeSize = in.Byte();
        std::vector<uint8_t> data;
        in.SubBlocks(&data);
        if (minimumCodeSize < 1 || minimumCodeSize > 11) {
            problem = "corrupt image data";
            return false;
        }
        bool corrupt = false;
        const uint64_t wanted = width * height;
        const uint64_t pixels = CountLzwPixels(data, minimumCodeSize, wanted, corrupt);
        if (pixels >= wanted) return true;
        problem = corrupt ? "corrupt image data" : "image data ends early";
        return false;
    }
    problem = "no image data";
    return false;
}

unsigned GifImageCount(FILE* file, unsigned enough) {
    std::rewind(file);
    Reader in{file};
    in.Skip(10);  // signature, version, logical screen size
    const unsigned screenFlags = in.Byte();
    in.Skip(2);
    if (screenFlags & 0x80) in.Skip(3u << ((screenFlags & 7) + 1));
    unsigned images = 0;
    while (!in.ended && images < enough) {
        const unsigned introducer = in.Byte();
        if (in.ended || introducer == 0x3B) break;
        if (introducer == 0x21) {
            in.Byte();
            in.SubBlocks(nullptr);
        } else if (introducer == 0x2C) {
            ++images;
            in.Skip(8);
            const unsigned flags = in.Byte();
            if (flags & 0x80) in.Skip(3u << ((flags & 7) + 1));
            in.Byte();  // minimum code size
            in.SubBlocks(nullptr);
        }
    }
    std::rewind(file);
    return images;
}
