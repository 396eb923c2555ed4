// palette_steps_bench: the palette steps alone, without decoding or writing.
// Decodes one picture with libgd, then times inside the process
//   count   CountColors over the picture (a still: every pixel once), and
//   each --quantize-style step given on the command line (METHOD,SIZE with the
//   method letters m d b g o q, applied to a fresh copy of the counted
//   histogram; several steps joined by '+' run in order, e.g. m,2048+g,64).
// Each is repeated RUNS times; prints the best time of each in seconds with
// its ratio to counting, and the colour count after it, as table rows.
//
//   palette_steps_bench PICTURE.png RUNS STEP...
//
// The methods' own progress lines go to the standard error.

#include <gd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "palette/count_colors.h"
#include "palette/reduce_palette.h"

namespace {

bool ParseSteps(const std::string& text, std::vector<QuantizeStep>& steps) {
    const char letters[] = "mdbgoq";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('+', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        const char* letter = piece.size() > 2 && piece[1] == ',' ? std::strchr(letters, piece[0]) : nullptr;
        if (!letter) return false;
        QuantizeStep step;
        step.method = static_cast<QuantizeMethod>(letter - letters);
        step.size = static_cast<unsigned>(std::strtoul(piece.c_str() + 2, nullptr, 10));
        if (step.size == 0) return false;
        steps.push_back(step);
        start = end + 1;
    }
    return !steps.empty();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("Usage: palette_steps_bench PICTURE.png RUNS STEP...\n", stderr);
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    gdImagePtr image = gdImageCreateFromPng(f);
    std::fclose(f);
    if (!image) {
        std::fprintf(stderr, "%s: not a PNG file\n", argv[1]);
        return 1;
    }
    const unsigned width = static_cast<unsigned>(gdImageSX(image)), height = static_cast<unsigned>(gdImageSY(image));
    std::vector<uint32_t> picture;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            picture.push_back(static_cast<uint32_t>(gdImageGetTrueColorPixel(image, int(x), int(y))));
    gdImageDestroy(image);
    const int runs = std::max(1, std::atoi(argv[2]));

    const PictureRenderer render = [&](unsigned) { return picture; };
    ColorHistogram counted;
    double countTime = 1e99;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        counted = CountColors({}, 1, render, nullptr);
        countTime = std::min(countTime, Seconds(start));
    }
    std::printf("| %-16s | %9.4f | %8.2f | %8zu |\n", "count", countTime, 1.0, counted.size());

    for (int a = 3; a < argc; ++a) {
        std::vector<QuantizeStep> steps;
        if (!ParseSteps(argv[a], steps)) {
            std::fprintf(stderr, "palette_steps_bench: cannot read the step list '%s'\n", argv[a]);
            return 2;
        }
        double best = 1e99;
        size_t colours = 0;
        for (int r = 0; r < runs; ++r) {
            ColorHistogram h = counted;
            const auto start = std::chrono::steady_clock::now();
            ReducePalette(h, steps, ReduceOptions{});
            best = std::min(best, Seconds(start));
            colours = h.size();
        }
        std::printf("| %-16s | %9.4f | %8.2f | %8zu |\n", argv[a], best, best / countTime, colours);
    }
    return 0;
}
