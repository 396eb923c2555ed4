#include "decode/jpeg_check.h"

#include <cstdint>

bool JpegSizeIsPlausible(FILE* file, std::string& problem) {
    if (std::fseek(file, 0, SEEK_END) != 0) return true;
    const long size = std::ftell(file);
    std::rewind(file);
    if (size <= 0) return true;
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8) return true;  // the reader decides
    // Walk the marker segments up to the frame header. Stray bytes where a
    // marker should begin are skipped up to the next 0xFF, as the decoder
    // skips them (with no more than a warning, after making the picture).
    for (;;) {
        int c = std::fgetc(file);
        while (c != 0xFF) {
            if (c == EOF) return true;
            c = std::fgetc(file);
        }
        while ((c = std::fgetc(file)) == 0xFF) {}  // fill bytes
        if (c == EOF) return true;
        const int marker = c;
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
        const int hi = std::fgetc(file), lo = std::fgetc(file);
        if (hi == EOF || lo == EOF) return true;
        const long length = (hi << 8) | lo;
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frameHeader) {
            if (length < 2 || std::fseek(file, length - 2, SEEK_CUR) != 0) return true;
            continue;
        }
        if (marker >= 0xC9) return true;  // arithmetic coding
        std::fgetc(file);                 // sample precision
        const int h1 = std::fgetc(file), h0 = std::fgetc(file), w1 = std::fgetc(file), w0 = std::fgetc(file);
        if (w0 == EOF) return true;
        const uint64_t height = static_cast<uint64_t>((h1 << 8) | h0), width = static_cast<uint64_t>((w1 << 8) | w0);
        if (width * height <= 512u * static_cast<uint64_t>(size)) return true;
        problem = "too little data for " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
        return false;
    }
}
