// pixel_hash: prints one line per image file, "<hash> <width>x<height> <name>",
// where the hash covers the decoded pixels only (every pixel as libgd's
// true-colour word, alpha included), not the file's bytes. Two encoders that
// store the same picture differently give the same line; a changed pixel,
// size or transparency gives a different one. Files libgd cannot decode print
// "undecodable <name>" and make the exit status 1.
//
//   pixel_hash FILE...

#include <gd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// FNV-1a over 64 bits: small, stable across platforms, good enough to tell
// pictures apart in a comparison (not a security hash).
struct Fnv1a {
    uint64_t value = 1469598103934665603ull;
    void Add(uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            value ^= (word >> (8 * i)) & 0xFFu;
            value *= 1099511628211ull;
        }
    }
};

gdImagePtr Decode(const char* name) {
    FILE* file = std::fopen(name, "rb");
    if (!file) return nullptr;
    unsigned char magic[4] = {0, 0, 0, 0};
    const size_t got = std::fread(magic, 1, 4, file);
    std::rewind(file);
    gdImagePtr image = nullptr;
    if (got >= 4 && std::memcmp(magic, "\x89PNG", 4) == 0) image = gdImageCreateFromPng(file);
    else if (got >= 3 && std::memcmp(magic, "GIF", 3) == 0) image = gdImageCreateFromGif(file);
    else if (got >= 2 && magic[0] == 0xFF && magic[1] == 0xD8) image = gdImageCreateFromJpeg(file);
    std::fclose(file);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        gdImagePtr image = Decode(argv[i]);
        if (!image) {
            std::printf("undecodable %s\n", argv[i]);
            status = 1;
            continue;
        }
        const int w = gdImageSX(image), h = gdImageSY(image);
        // A palette picture's transparent index shows as alpha in the word,
        // so a lost transparency changes the hash.
        const int transparent = gdImageTrueColor(image) ? -1 : gdImageGetTransparent(image);
        Fnv1a hash;
        hash.Add(static_cast<uint32_t>(w));
        hash.Add(static_cast<uint32_t>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t word = static_cast<uint32_t>(gdImageGetTrueColorPixel(image, x, y));
                if (transparent >= 0 && gdImageGetPixel(image, x, y) == transparent) word |= 0x7Fu << 24;
                hash.Add(word);
            }
        std::printf("%016" PRIx64 " %dx%d %s\n", hash.value, w, h, argv[i]);
        gdImageDestroy(image);
    }
    return status;
}
