// Plans are by far the costliest step, so each worker thread keeps the plans
// it made by colour word; rows are dealt to the threads two at a time, round
// robin, so that each thread sees colours from all over the picture. Error
// diffusion runs on one thread, in scan order, because every pixel depends on
// the error left by the pixels before it.
#include "output/dithered_writer.h"

#include <omp.h>

#include <climits>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "dither/channel_color.h"
#include "dither/error_diffusion.h"
#include "dither/plans.h"
#include "core/pixel_word.h"
#include "output/plan_cache.h"
#include "output/transform_cache.h"

namespace {

using ThreadPlans = PlanCache::Thread;

bool FullyTransparent(uint32_t word) { return AlphaOf(word) >= 127; }

// What every pixel of one image shares.
struct Job {
    const uint32_t* picture;
    unsigned frameIndex, width, height;
    const DitherPalette& palette;
    const DitherMatrices& matrices;
    const DitherSettings& settings;
    TransformCache* transform;  // null unless the transformation is active
    PlanCache& plans;
    gdImagePtr image;
    int top, left;
    bool paletteImage;
    int transparentEntry;           // the extra entry, or -1 when the palette filled the table
    std::vector<int>& lastMarkInRow;  // per row: index of the last pixel with alpha, or -1
    float channel[256];             // g(byte / 255) of the run's gamma
};

// The colour description of a source word. Alpha bytes above 127 carry
// their alpha in the upper seven bits.
ColorInfo TargetOf(uint32_t word, const ColorComparer& comparer) {
    ColorInfo c = MakeColorInfo(word, comparer);
    if (AlphaOf(word) >= 128) c.a = static_cast<float>((AlphaOf(word) >> 1) / 127.0);
    return c;
}

const MixingPlan& PlanFor(ThreadPlans& cache, uint32_t word, const ColorInfo* target, const Job& job) {
    if (cache.last && cache.lastWord == word) return *cache.last;
    auto found = cache.plans.find(word);
    if (found == cache.plans.end()) {
        const ColorInfo made = target ? *target : TargetOf(word, job.palette.comparer);
        found = cache.plans.emplace(word, MakeMixingPlan(made, job.palette, job.settings)).first;
    }
    cache.last = &found->second;
    cache.lastWord = word;
    return found->second;
}

uint32_t PlanEntry(const MixingPlan& plan, unsigned x, unsigned y, const Job& job) {
    const unsigned v = job.matrices.ThresholdValue(x, y, job.frameIndex);
    const unsigned range = job.matrices.Range();
    if (v >= range) {
        std::fprintf(stderr, "ERROR: pattern_value=%u, max_pattern_value=%u\n", v, range);
        return plan.back();
    }
    // Wide product: v * L can exceed 32 bits for large matrices and plans.
    return plan[static_cast<size_t>(static_cast<uint64_t>(v) * plan.size() / range)];
}

void SetPixel(const Job& job, unsigned x, unsigned y, uint32_t index) {
    if (job.paletteImage)
        job.image->pixels[y + static_cast<unsigned>(job.top)][x + static_cast<unsigned>(job.left)] =
            static_cast<unsigned char>(index);
    else
        job.image->tpixels[y + static_cast<unsigned>(job.top)][x + static_cast<unsigned>(job.left)] =
            static_cast<int>(job.palette.palette[index].word);
}

uint32_t SourceWord(const Job& job, unsigned x, unsigned y, bool transform) {
    uint32_t w = job.picture[static_cast<size_t>(y) * job.width + x];
    if (w == NoPixel) w = TransparentBlack;
    if (transform) w = job.transform->Pixel(w, x, y, job.frameIndex);
    return w;
}

template <bool Transform>
void DitherRow(const Job& job, ThreadPlans& cache, unsigned y) {
    int mark = -1;
    for (unsigned x = 0; x < job.width; ++x) {
        const uint32_t w = SourceWord(job, x, y, Transform);
        if (job.transparentEntry >= 0 && FullyTransparent(w)) {
            SetPixel(job, x, y, static_cast<uint32_t>(job.transparentEntry));
            continue;
        }
        const uint32_t index = PlanEntry(PlanFor(cache, w, nullptr, job), x, y, job);
        if (AlphaOf(w) != 0) mark = static_cast<int>(index);
        SetPixel(job, x, y, index);
    }
    job.lastMarkInRow[y] = mark;
}

template <bool Transform>
void DitherAllRows(const Job& job) {
    const int threads = omp_get_max_threads();
    const unsigned pairs = (job.height + 1) / 2;
#pragma omp parallel num_threads(threads) if (pairs > 1 && threads > 1)
    {
        ThreadPlans& cache = job.plans.ForThisThread(job.palette);
        const unsigned team = static_cast<unsigned>(omp_get_num_threads());
        for (unsigned c = static_cast<unsigned>(omp_get_thread_num()); c < pairs; c += team) {
            DitherRow<Transform>(job, cache, 2 * c);
            if (2 * c + 1 < job.height) DitherRow<Transform>(job, cache, 2 * c + 1);
        }
    }
}

template <bool Transform>
void DiffuseAllRows(const Job& job, const ErrorKernel& kernel) {
    ThreadPlans& cache = job.plans.ForThisThread(job.palette);
    ErrorBuffer errors(job.width);
    const ColorComparer comparer = job.palette.comparer;
    for (unsigned y = 0; y < job.height; ++y) {
        int mark = -1;
        for (unsigned x = 0; x < job.width; ++x) {
            const uint32_t source = SourceWord(job, x, y, Transform);
            const ChannelError e = errors.Take(x, y);
            const unsigned A = AlphaOf(source);
            auto clamp = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
            const Channels c{clamp(job.channel[RedOf(source)] + e.r), clamp(job.channel[GreenOf(source)] + e.g),
                             clamp(job.channel[BlueOf(source)] + e.b),
                             clamp(static_cast<float>((A >= 128 ? A >> 1 : A) / 127.0) + e.a)};
            Channels p;
            uint32_t index;
            if (job.transparentEntry >= 0 && FullyTransparent(source)) {
                index = static_cast<uint32_t>(job.transparentEntry);
                p = {0, 0, 0, 1};
            } else {
                const uint32_t corrected = WordFromChannels(c, comparer.gamma);
                const MixingPlan* plan;
                if (cache.last && cache.lastWord == corrected) {
                    plan = cache.last;
                } else {
                    const ColorInfo target = ColorFromChannels(c, comparer);
                    plan = &PlanFor(cache, corrected, &target, job);
                }
                index = PlanEntry(*plan, x, y, job);
                if (AlphaOf(corrected) != 0) mark = static_cast<int>(index);
                p = ChannelsOf(job.palette.palette[index]);
            }
            SetPixel(job, x, y, index);
            errors.Spread(kernel, x, y, {p.r - c.r, p.g - c.g, p.b - c.b, p.a - c.a});
        }
        job.lastMarkInRow[y] = mark;
    }
}

}  // namespace

gdImagePtr MakeDitheredImage(const uint32_t* picture, unsigned frameIndex, unsigned width, unsigned height,
                             const DitherPalette& palette, const DitherMatrices& matrices,
                             const DitherSettings& settings, const OutputSettings& output,
                             TransformCache* transformCache, PlanCache& plans) {
    const auto& padding = output.Padding;
    const long long imageWidth = static_cast<long long>(width) + padding.left + padding.right;
    const long long imageHeight = static_cast<long long>(height) + padding.top + padding.bottom;
    if (imageWidth > INT_MAX || imageHeight > INT_MAX || palette.palette.empty()) return nullptr;
    const size_t colours = palette.palette.size();
    const bool paletteImage = colours <= gdMaxColors;
    gdImagePtr image = paletteImage ? gdImageCreate(static_cast<int>(imageWidth), static_cast<int>(imageHeight))
                                    : gdImageCreateTrueColor(static_cast<int>(imageWidth), static_cast<int>(imageHeight));
    if (!image) return nullptr;
    gdImageAlphaBlending(image, 0);
    gdImageSaveAlpha(image, 1);
    int transparentEntry = -1;
    if (paletteImage) {
        for (const ColorInfo& c : palette.palette)
            gdImageColorAllocateAlpha(image, static_cast<int>(RedOf(c.word)), static_cast<int>(GreenOf(c.word)),
                                      static_cast<int>(BlueOf(c.word)), static_cast<int>(AlphaOf(c.word) & 0x7F));
        if (colours < static_cast<size_t>(gdMaxColors)) {
            transparentEntry = gdImageColorAllocateAlpha(image, 0, 0, 0, gdAlphaTransparent);
            gdImageColorTransparent(image, transparentEntry);
        }
    }

    plans.Prepare();
    const bool transform = transformCache && transformCache->transform().Active();
    if (transform) transformCache->Prepare(width, height);
    std::vector<int> lastMarkInRow(height, -1);
    Job job{picture, frameIndex, width, height, palette, matrices, settings,
            transform ? transformCache : nullptr, plans, image, padding.top, padding.left,
            paletteImage, transparentEntry, lastMarkInRow, {}};
    for (unsigned i = 0; i < 256; ++i) job.channel[i] = static_cast<float>(g(i / 255.0, palette.comparer.gamma));

    const ErrorKernel* kernel = ErrorKernelFor(settings.ErrorDiffusionMethod);
    if (kernel)
        transform ? DiffuseAllRows<true>(job, *kernel) : DiffuseAllRows<false>(job, *kernel);
    else
        transform ? DitherAllRows<true>(job) : DitherAllRows<false>(job);

    // With no free entry, the one transparent colour is the index of the last
    // pixel (in scan order) that has any transparency. A truecolour image
    // keeps each pixel's own alpha and needs no transparent colour.
    if (paletteImage && transparentEntry < 0)
        for (unsigned y = height; y-- > 0;)
            if (lastMarkInRow[y] >= 0) {
                gdImageColorTransparent(image, lastMarkInRow[y]);
                break;
            }
    return image;
}
