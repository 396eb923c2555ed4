#include "decode/wbmp_check.h"

#include <cstdint>

namespace {

// A WBMP multi-byte integer: 7 bits per byte, high bit set on all but the
// last. False when the file ends or the value grows beyond 32 bits.
bool ReadMultiByte(FILE* file, uint64_t& value) {
    value = 0;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        value = (value << 7) | static_cast<unsigned>(c & 0x7F);
        if (value > UINT32_MAX) return false;
        if (!(c & 0x80)) return true;
    }
    return false;
}

}  // namespace

bool WbmpIsComplete(FILE* file) {
    std::rewind(file);
    uint64_t type, width, height;
    if (!ReadMultiByte(file, type) || type != 0) return false;
    // The fixed header byte and its extension bytes, each with the high bit
    // announcing another.
    for (int c;;) {
        if ((c = std::fgetc(file)) == EOF) return false;
        if (!(c & 0x80)) break;
    }
    if (!ReadMultiByte(file, width) || !ReadMultiByte(file, height)) return false;
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file);
    const uint64_t needed = (width + 7) / 8 * height;
    return end >= start && static_cast<uint64_t>(end - start) >= needed;
}
