// gif_frames_bench: the animated-GIF benchmark's input. Turns PNG frames
// into palette pictures with libgd (each with its own table) and writes
// them both as one animated GIF (full frames, disposal none) and as single
// GIF files frame0000.gif ... in a directory: the same pictures both ways.
//
//   gif_frames_bench ANIMATION.gif DIRECTORY FRAME.png ...

#include <gd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("Usage: gif_frames_bench ANIMATION.gif DIRECTORY FRAME.png ...\n", stderr);
        return 2;
    }
    FILE* animation = std::fopen(argv[1], "wb");
    if (!animation) {
        std::perror(argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        FILE* in = std::fopen(argv[i], "rb");
        gdImagePtr im = in ? gdImageCreateFromPng(in) : nullptr;
        if (in) std::fclose(in);
        if (!im) {
            std::fprintf(stderr, "%s: not a PNG file\n", argv[i]);
            return 1;
        }
        gdImageTrueColorToPalette(im, 0, 256);
        if (i == 3) gdImageGifAnimBegin(im, animation, 0, 0);
        gdImageGifAnimAdd(im, animation, 1, 0, 0, 3, gdDisposalNone, nullptr);
        char name[32];
        std::snprintf(name, sizeof name, "/frame%04d.gif", i - 3);
        const std::string path = argv[2] + std::string(name);
        FILE* single = std::fopen(path.c_str(), "wb");
        if (!single) {
            std::perror(path.c_str());
            return 1;
        }
        gdImageGif(im, single);
        std::fclose(single);
        gdImageDestroy(im);
    }
    gdImageGifAnimEnd(animation);
    return std::fclose(animation) == 0 ? 0 : 1;
}
