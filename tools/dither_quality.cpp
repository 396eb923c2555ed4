// dither_quality: how closely a reduced (and dithered) picture looks like its
// source when seen from a little distance. Both pictures are blurred with a
// Gaussian of sigma 1 pixel, which averages a dither pattern much as the eye
// does, and the mean CIEDE2000 difference of the blurred pictures is
// printed. Lower is better; an undithered reduction shows its banding, a good
// dither mostly its residual noise.
//
//   dither_quality [--linear] SOURCE OUTPUT [SIGMA]
//                         (PNG, GIF or JPEG, same size; SIGMA defaults to 1)
//
// With --linear the blur mixes light (the sRGB curve taken off before and
// put back after), as light from neighbouring pixels mixes in the eye;
// without it, the encoded values are averaged, which favours darker
// dither patterns.
#include <gd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "color/color_info.h"
#include "color/delta_e.h"
#include "color/oklab.h"

namespace {

struct Rgb {
    std::vector<float> r, g, b;
    int width = 0, height = 0;
};

bool Load(const char* path, Rgb& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::perror(path);
        return false;
    }
    gdImagePtr image = gdImageCreateFromPng(f);
    if (!image) {
        std::rewind(f);
        image = gdImageCreateFromGif(f);
    }
    if (!image) {
        std::rewind(f);
        image = gdImageCreateFromJpeg(f);
    }
    std::fclose(f);
    if (!image) {
        std::fprintf(stderr, "dither_quality: %s: not a PNG, GIF or JPEG image\n", path);
        return false;
    }
    out.width = gdImageSX(image);
    out.height = gdImageSY(image);
    const size_t n = static_cast<size_t>(out.width) * out.height;
    out.r.resize(n);
    out.g.resize(n);
    out.b.resize(n);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const int c = gdImageGetTrueColorPixel(image, x, y);
            const size_t i = static_cast<size_t>(y) * out.width + x;
            out.r[i] = static_cast<float>(gdTrueColorGetRed(c));
            out.g[i] = static_cast<float>(gdTrueColorGetGreen(c));
            out.b[i] = static_cast<float>(gdTrueColorGetBlue(c));
        }
    gdImageDestroy(image);
    return true;
}

// Separable Gaussian, radius 3 sigma; edges repeat the border pixel.
void Blur(std::vector<float>& p, int w, int h, double sigma) {
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> k(static_cast<size_t>(2 * r + 1));
    float sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[static_cast<size_t>(i + r)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& v : k) v /= sum;
    std::vector<float> t(p.size());
    auto clampi = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int i = -r; i <= r; ++i) s += k[static_cast<size_t>(i + r)] * p[static_cast<size_t>(y) * w + clampi(x + i, 0, w - 1)];
            t[static_cast<size_t>(y) * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int i = -r; i <= r; ++i) s += k[static_cast<size_t>(i + r)] * t[static_cast<size_t>(clampi(y + i, 0, h - 1)) * w + x];
            p[static_cast<size_t>(y) * w + x] = s;
        }
}

uint32_t WordAt(const Rgb& p, size_t i) {
    auto byte = [](float v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f); };
    return byte(p.r[i]) << 16 | byte(p.g[i]) << 8 | byte(p.b[i]);
}

}  // namespace

void ToLinear(std::vector<float>& channel) {
    for (float& v : channel) v = static_cast<float>(LinearFromSrgbByte(static_cast<unsigned>(v)));
}

void FromLinear(std::vector<float>& channel) {
    for (float& v : channel) v = static_cast<float>(SrgbByteFromLinear(v));
}

int main(int argc, char** argv) {
    const bool linear = argc > 1 && std::string(argv[1]) == "--linear";
    if (linear) {
        --argc;
        ++argv;
    }
    const double sigma = argc == 4 ? std::atof(argv[3]) : 1.0;
    if ((argc != 3 && argc != 4) || !(sigma > 0 && sigma <= 50)) {
        std::fprintf(stderr, "usage: dither_quality [--linear] SOURCE OUTPUT [SIGMA 0..50]\n");
        return 2;
    }
    Rgb a, b;
    if (!Load(argv[1], a) || !Load(argv[2], b)) return 1;
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "dither_quality: sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    for (Rgb* p : {&a, &b})
        for (std::vector<float>* ch : {&p->r, &p->g, &p->b}) {
            if (linear) ToLinear(*ch);
            Blur(*ch, p->width, p->height, sigma);
            if (linear) FromLinear(*ch);
        }
    const ColorComparer comparer{DeltaEMethod::CIEDE2000, 1.0};
    double total = 0;
    const size_t n = a.r.size();
    for (size_t i = 0; i < n; ++i) {
        const ColorInfo ca = MakeColorInfo(WordAt(a, i), comparer), cb = MakeColorInfo(WordAt(b, i), comparer);
        total += std::sqrt(DeltaECIEDE2000(ca, cb));  // the colour code returns squared distances
    }
    std::printf("%.3f\n", total / static_cast<double>(n));
    return 0;
}
