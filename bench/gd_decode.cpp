// gd_decode_bench: the floor for reading frames. Decodes every PNG or JPEG
// file (told apart by its first two bytes) named on the command line with libgd and copies its pixels into one reused word
// buffer with gdImageGetTrueColorPixel, row by row, the way the frame loader
// does, and nothing else. The loader's work on top of this (masks,
// alignment, placement) is what the foundation benchmark compares against.
//
//   gd_decode_bench FILE.png|FILE.jpg ...
//
// Prints the number of decoded files and a checksum of all pixels (so the
// copy cannot be optimised away) on the standard output; exits 1 when a file
// cannot be opened or decoded.

#include <gd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: gd_decode_bench FILE.png|FILE.jpg ...\n", stderr);
        return 2;
    }
    std::vector<uint32_t> buffer;
    uint64_t checksum = 0;
    int decoded = 0, status = 0;
    for (int i = 1; i < argc; ++i) {
        FILE* f = std::fopen(argv[i], "rb");
        if (!f) {
            std::perror(argv[i]);
            status = 1;
            continue;
        }
        // JPEG files start with the marker FF D8.
        const int first = std::fgetc(f), second = std::fgetc(f);
        std::rewind(f);
        const bool jpeg = first == 0xFF && second == 0xD8;
        gdImagePtr im = jpeg ? gdImageCreateFromJpeg(f) : gdImageCreateFromPng(f);
        std::fclose(f);
        if (!im) {
            std::fprintf(stderr, "gd_decode_bench: %s is neither PNG nor JPEG\n", argv[i]);
            status = 1;
            continue;
        }
        const int w = gdImageSX(im), h = gdImageSY(im);
        buffer.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            uint32_t* row = buffer.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(gdImageGetTrueColorPixel(im, x, y));
        }
        gdImageDestroy(im);
        for (uint32_t word : buffer) checksum = checksum * 31 + word;
        ++decoded;
    }
    std::printf("%d files, checksum %016llx\n", decoded, static_cast<unsigned long long>(checksum));
    return status;
}
