/*
 * Reduces a picture to a limited palette by giving a pixel the entry at the smallest ColorCompare
 * distance. NearestColorPalette turns the histogram into a list of ColorInfo, and
 * MakeNearestColorImage stores either positions in that list or the entries' own words, depending
 * on the list's length. Rows are filled in parallel with one lookup cache per thread. The
 * transparent index is chosen after the rows are done, so the choice does not depend on which
 * thread finished first.
 */
#include "output/nearest_color_writer.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <utility>

#include "color/delta_e.h"
#include "core/pixel_word.h"
#include "output/image_writer.h"
#include "core/parallel_rows.h"
#include "output/transform_cache.h"

std::vector<ColorInfo> NearestColorPalette(const ColorHistogram& histogram, size_t limit,
                                           const ColorComparer& comparer) {
    std::vector<std::pair<uint32_t, uint32_t>> entries(histogram.begin(), histogram.end());
    if (limit < entries.size()) {
        // Stable, so colours of equal weight keep the histogram's order: weights 5, 9, 5 with a
        // limit of 2 leave the 9 and the first 5.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        entries.resize(limit);
    }
    std::vector<ColorInfo> palette;
    palette.reserve(entries.size());
    for (const auto& entry : entries) palette.push_back(MakeColorInfo(entry.first, comparer));
    return palette;
}

gdImagePtr MakeNearestColorImage(const uint32_t* picture, unsigned frameIndex, unsigned width, unsigned height,
                                 const OutputSettings& output, TransformCache* cache,
                                 const std::vector<ColorInfo>& palette, const ColorComparer& comparer) {
    // The search below starts from palette[0], so an empty palette must not reach it.
    if (palette.empty()) return MakeTrueColorImage(picture, frameIndex, width, height, output, cache);
    const auto& pad = output.Padding;
    // Summed wide because width plus margins may exceed INT_MAX, which gd's int sizes cannot hold.
    const long long imageWidth = static_cast<long long>(width) + pad.left + pad.right;
    const long long imageHeight = static_cast<long long>(height) + pad.top + pad.bottom;
    if (imageWidth > INT_MAX || imageHeight > INT_MAX) return nullptr;
    const bool paletted = palette.size() <= 256;
    gdImagePtr image = paletted ? gdImageCreate(static_cast<int>(imageWidth), static_cast<int>(imageHeight))
                                : gdImageCreateTrueColor(static_cast<int>(imageWidth), static_cast<int>(imageHeight));
    if (!image) return nullptr;
    gdImageAlphaBlending(image, 0);
    gdImageSaveAlpha(image, 1);
    if (paletted) {
        // A new image hands out its entries from 0 upwards, so gd's index equals the position in
        // `palette`, which the pixel loop relies on.
        for (const ColorInfo& c : palette)
            gdImageColorAllocateAlpha(image, static_cast<int>(RedOf(c.word)), static_cast<int>(GreenOf(c.word)),
                                      static_cast<int>(BlueOf(c.word)), static_cast<int>(AlphaOf(c.word) & 0x7F));
        gdImageColorAllocateAlpha(image, 0, 0, 0, 127);
    }
    const bool transform = cache && cache->transform().Active();
    // Done once before the threads start, since they all read pixels through this one cache.
    if (transform) cache->Prepare(width, height);
    const ColorComparer local = comparer;
    // The last pixel with alpha in each row, so the transparent entry can be
    // chosen after the parallel loop as the last one in row-major order.
    std::vector<int> lastTransparent(height, -1);
    // One cache of nearest palette indices per thread, for this image.
    std::vector<std::unordered_map<uint32_t, unsigned>> caches(static_cast<size_t>(omp_get_max_threads()));
    ForEachRowParallel(height, width, [&](unsigned y) {
        std::unordered_map<uint32_t, unsigned>& nearest = caches[static_cast<size_t>(omp_get_thread_num())];
        const uint32_t* in = picture + static_cast<size_t>(y) * width;
        for (unsigned x = 0; x < width; ++x) {
            uint32_t w = in[x] == NoPixel ? TransparentBlack : in[x];
            // Transformed before the lookup, so the cache is keyed by the colour that is actually
            // matched.
            if (transform) w = cache->Pixel(w, x, y, frameIndex);
            auto found = nearest.find(w);
            if (found == nearest.end()) {
                const ColorInfo target = MakeColorInfo(w, local);
                unsigned best = 0;
                double bestDistance = ColorCompare(target, palette[0], local);
                for (unsigned i = 1; i < palette.size(); ++i) {
                    const double d = ColorCompare(target, palette[i], local);
                    // Strictly smaller, so of equally near entries the lowest index wins.
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = i;
                    }
                }
                found = nearest.emplace(w, best).first;
            }
            const unsigned index = found->second;
            // Judged by the pixel's own alpha, not the palette entry's. A row belongs to one
            // iteration, so this needs no lock.
            if (AlphaOf(w) != 0) lastTransparent[y] = static_cast<int>(index);
            gdImageSetPixel(image, static_cast<int>(x) + pad.left, static_cast<int>(y) + pad.top,
                            paletted ? static_cast<int>(index) : static_cast<int>(palette[index].word));
        }
    });
    // Searched from the bottom row up: with row values -1, 4, 7, -1 entry 7 becomes transparent.
    // Without such a pixel no entry is marked.
    if (paletted)
        for (unsigned y = height; y-- > 0;)
            if (lastTransparent[y] >= 0) {
                gdImageColorTransparent(image, lastTransparent[y]);
                break;
            }
    return image;
}
