// The zoomable map's two figures, from the library rather than the command
// line, so that nothing but the saving is timed or adds memory:
//
//   zoomable_bench art DIR IMAGE...   the images (game levels) side by side
//       in a row, every other one lower, as one map; writes its PNG and its
//       pyramid in turns, ROUNDS times (default 5), into DIR, and prints the
//       fastest of each and their ratio.
//   zoomable_bench big DIR SIDE       a map SIDE x SIDE pixels across,
//       covered along a staircase of 640x480 frames from corner to corner
//       (the canvas keeps Last only); writes the pyramid alone into DIR, for
//       /usr/bin/time -v to measure. Its one picture would need 8 bytes a
//       pixel of the whole square, so it is not written.
#include <gd.h>
#include <ftw.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "core/settings.h"
#include "export/export_pictures.h"
#include "export/method_exporter.h"
#include "export/output_plan.h"
#include "export/zoomable_map.h"
#include "pixels/pixel_methods.h"

namespace {

std::vector<uint32_t> Load(const char* path, unsigned* width, unsigned* height) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return {};
    gdImagePtr image = gdImageCreateFromPng(f);
    std::fclose(f);
    if (!image) return {};
    *width = static_cast<unsigned>(gdImageSX(image));
    *height = static_cast<unsigned>(gdImageSY(image));
    std::vector<uint32_t> words(static_cast<size_t>(*width) * *height);
    for (unsigned y = 0; y < *height; ++y)
        for (unsigned x = 0; x < *width; ++x)
            words[static_cast<size_t>(y) * *width + x] =
                static_cast<uint32_t>(gdImageGetTrueColorPixel(image, static_cast<int>(x), static_cast<int>(y)));
    gdImageDestroy(image);
    return words;
}

int Remove(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
void RemoveTree(const std::string& path) { nftw(path.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS); }

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: zoomable_bench art DIR IMAGE... | big DIR SIDE\n");
        return 2;
    }
    const std::string mode = argv[1], dir = argv[2];
    Settings settings;
    settings.output.OutputPattern = dir + "/map.png";
    if (mode == "big") {
        settings.pixels.PixelMethods = MethodBit(PixelMethod::Last);
        settings.pixels.BgMethod = settings.pixels.BgMethod0 = settings.pixels.BgMethod1 = PixelMethod::Last;
    }
    Canvas canvas(settings.pixels);
    canvas.Reset();
    std::vector<PlacedFrame> placed;
    if (mode == "art") {
        int x = 0;
        for (int i = 3; i < argc; ++i) {
            unsigned w = 0, h = 0;
            const std::vector<uint32_t> level = Load(argv[i], &w, &h);
            if (level.empty()) {
                std::fprintf(stderr, "zoomable_bench: cannot read %s\n", argv[i]);
                return 1;
            }
            // Motions relative to the frame before: right by its width, down
            // and up again by 800.
            const int dy = i == 3 ? 0 : (i % 2 ? -800 : 800);
            canvas.PlaceFrame(level.data(), w, h, Motion{i == 3 ? 0 : x, dy});
            canvas.FinishFrame();
            x = static_cast<int>(w);
        }
    } else {
        const unsigned side = static_cast<unsigned>(std::atoi(argv[3]));
        const unsigned fw = 640, fh = 480;
        std::mt19937 random(7);
        std::vector<uint32_t> frame(fw * fh);
        // Pixel-art rooms: 16x16 tiles of a few colours with some detail.
        const uint32_t colours[6] = {0x203040, 0x806040, 0x40A040, 0xC0C0C0, 0x2050C0, 0xE0D020};
        // About 300 pixels right and down per frame, the last one in the
        // far corner.
        const unsigned steps = (side - fh) / 300 + 1;
        auto corner = [&](unsigned s, unsigned room) { return static_cast<int>(static_cast<unsigned long>(s) * room / (steps - 1)); };
        std::vector<int> reach(side, 0);  // per row, the right end of what is covered: frames only move right
        unsigned long covered = 0;
        for (unsigned s = 0; s < steps; ++s) {
            for (unsigned y = 0; y < fh; ++y)
                for (unsigned x = 0; x < fw; ++x)
                    frame[y * fw + x] = random() % 8 ? colours[((x / 16) * 7 + (y / 16) * 3 + s) % 6] : random() & 0xFFFFFF;
            const int x = corner(s, side - fw), y = corner(s, side - fh);
            const int dx = s == 0 ? 0 : x - corner(s - 1, side - fw), dy = s == 0 ? 0 : y - corner(s - 1, side - fh);
            canvas.PlaceFrame(frame.data(), fw, fh, Motion{dx, dy});
            canvas.FinishFrame();
            for (unsigned r = 0; r < fh; ++r) {
                int& end = reach[static_cast<size_t>(y) + r];
                const int from = std::max(x, end), to = x + static_cast<int>(fw);
                if (to > from) covered += static_cast<unsigned long>(to - from);
                end = std::max(end, to);
            }
        }
        std::fprintf(stderr, "covered pixels %lu\n", covered);
    }
    const Canvas::Bounds& b = canvas.bounds();
    std::fprintf(stderr, "map %dx%d\n", b.xmax - b.xmin, b.ymax - b.ymin);

    const OutputPlan plan = PlanOutputs(settings.output, settings.pixels);
    const ExportSettings exportSettings{settings.output, settings.palette, settings.colorDiff, settings.dither};
    auto pyramid = [&](const std::string& into) {
        ZoomableMap map(into, placed);
        MethodExporter exporter(canvas, plan, plan.outputs[0], exportSettings, nullptr);
        map.AddMethod(canvas, plan.outputs[0], exporter);
        return map.Finish(canvas);
    };
    if (mode == "big") return pyramid(dir + "/zoomable") == 0 ? 0 : 1;

    const int rounds = std::getenv("ROUNDS") ? std::atoi(std::getenv("ROUNDS")) : 5;
    double png = 1e9, tiles = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        if (ExportPictures(canvas, plan, exportSettings, nullptr) != 0) return 1;
        png = std::min(png, Seconds(start));
        const std::string into = dir + "/zoomable" + std::to_string(r);
        start = std::chrono::steady_clock::now();
        if (pyramid(into) != 0) return 1;
        tiles = std::min(tiles, Seconds(start));
        RemoveTree(into);
    }
    std::printf("PNG %.3f s, pyramid %.3f s, ratio %.2f\n", png, tiles, tiles / png);
    return 0;
}
