// Plans are by far the costliest step. A positional write therefore first
// finds the colour words of the picture that have no plan yet, makes each of
// those once, spread over the threads, and then writes the pixels from the
// shared plans; a plan depends on nothing but its word, so which thread makes
// it changes nothing. Rows are dealt to the threads two at a time, round
// robin. Error diffusion runs on one thread, in scan order, because every
// pixel depends on the error left by the pixels before it.
#include "output/dithered_writer.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "color/delta_e.h"
#include "dither/channel_color.h"
#include "dither/error_diffusion.h"
#include "dither/nearest_candidate.h"
#include "dither/plans.h"
#include "core/pixel_word.h"
#include "output/plan_cache.h"
#include "output/transform_cache.h"

namespace {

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
    gdImagePtr image;        // null when the pixels go to `out`
    uint32_t* out;           // the colour words the image would hold, row after row
    unsigned origin;         // the picture row that row 0 of `picture` is
    ErrorBuffer* errors;     // error diffusion only: the errors carried from row to row
    int top, left;
    bool paletteImage;
    int transparentEntry;           // the extra entry, or -1 when the palette filled the table
    // Whether a fully transparent source pixel can be written fully
    // transparent: through the extra entry, or as itself in a truecolour
    // image; not in a palette image whose colours fill the table.
    bool keepsTransparent;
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

// Runs of one colour skip the lookup.
struct LastPlan {
    PlanCache::Plan plan;
    uint32_t word = 0;
};

PlanCache::Plan StoredPlan(const PlanCache& plans, LastPlan& last, uint32_t word) {
    if (!last.plan || last.word != word) last = {plans.Find(word), word};
    return last.plan;
}

// The plan's entry for threshold value v.
uint32_t PlanEntryAt(PlanCache::Plan plan, unsigned v, const Job& job) {
    const unsigned range = job.matrices.Range();
    if (v >= range) {
        std::fprintf(stderr, "ERROR: pattern_value=%u, max_pattern_value=%u\n", v, range);
        return plan.entries[plan.length - 1];
    }
    // Wide product: v * L can exceed 32 bits for large matrices and plans.
    // A range of a power of two (the usual square matrices) divides by a
    // shift, which gives the same quotient.
    const uint64_t product = static_cast<uint64_t>(v) * plan.length;
    if ((range & (range - 1)) == 0) return plan.entries[static_cast<size_t>(product >> __builtin_ctz(range))];
    return plan.entries[static_cast<size_t>(product / range)];
}

uint32_t PlanEntry(PlanCache::Plan plan, unsigned x, unsigned y, const Job& job) {
    return PlanEntryAt(plan, job.matrices.ThresholdValue(x, y, job.frameIndex), job);
}

// The word a palette image shows for an entry: gd keeps seven bits of alpha.
uint32_t ShownWord(const Job& job, uint32_t index) {
    if (static_cast<int>(index) == job.transparentEntry) return TransparentBlack;
    const uint32_t word = job.palette.palette[index].word;
    return job.paletteImage ? (word & 0x00FFFFFFu) | ((AlphaOf(word) & 0x7Fu) << 24) : word;
}

void SetPixel(const Job& job, unsigned x, unsigned y, uint32_t index) {
    if (job.out)
        job.out[static_cast<size_t>(y) * job.width + x] = ShownWord(job, index);
    else if (job.paletteImage)
        job.image->pixels[y + static_cast<unsigned>(job.top)][x + static_cast<unsigned>(job.left)] =
            static_cast<unsigned char>(index);
    else
        job.image->tpixels[y + static_cast<unsigned>(job.top)][x + static_cast<unsigned>(job.left)] =
            static_cast<int>(job.palette.palette[index].word);
}

void SetTransparent(const Job& job, unsigned x, unsigned y) {
    if (job.out)
        job.out[static_cast<size_t>(y) * job.width + x] = TransparentBlack;
    else if (job.paletteImage)
        SetPixel(job, x, y, static_cast<uint32_t>(job.transparentEntry));
    else
        job.image->tpixels[y + static_cast<unsigned>(job.top)][x + static_cast<unsigned>(job.left)] =
            static_cast<int>(TransparentBlack);
}

uint32_t SourceWord(const Job& job, unsigned x, unsigned y, bool transform) {
    uint32_t w = job.picture[static_cast<size_t>(y) * job.width + x];
    if (w == NoPixel) w = TransparentBlack;
    if (transform) w = job.transform->Pixel(w, x, y + job.origin, job.frameIndex);
    return w;
}

// Whether the pixel is written transparent (SetTransparent) instead of from a plan.
bool WrittenTransparent(const Job& job, uint32_t w) { return job.keepsTransparent && FullyTransparent(w); }

// The rows of thread `c` of a team of `team`: pairs of rows, round robin.
template <class RowFunction>
void ForRowsOf(const Job& job, unsigned c, unsigned team, RowFunction row) {
    const unsigned pairs = (job.height + 1) / 2;
    for (; c < pairs; c += team) {
        row(2 * c);
        if (2 * c + 1 < job.height) row(2 * c + 1);
    }
}

// Sorts the words and drops repeats.
void SortUnique(std::vector<uint32_t>& words) {
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

// The words of all the threads' lists, sorted, each once.
std::vector<uint32_t> Union(const std::vector<std::vector<uint32_t>>& lists) {
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& l : lists) all.insert(all.end(), l.begin(), l.end());
    SortUnique(all);
    return all;
}

// Pass 1: the words of the picture (after the transformation, which is
// applied here once and kept in `words`) that the cache has no plan for.
template <bool Transform>
std::vector<uint32_t> MissingWords(const Job& job, std::vector<uint32_t>& words, int threads) {
    std::vector<std::vector<uint32_t>> found(static_cast<size_t>(threads));
#pragma omp parallel num_threads(threads) if (threads > 1 && job.height > 2)
    {
        const unsigned team = static_cast<unsigned>(omp_get_num_threads());
        std::vector<uint32_t>& mine = found[static_cast<size_t>(omp_get_thread_num())];
        uint32_t last = 0;
        bool haveLast = false;
        ForRowsOf(job, static_cast<unsigned>(omp_get_thread_num()), team, [&](unsigned y) {
            for (unsigned x = 0; x < job.width; ++x) {
                const uint32_t w = SourceWord(job, x, y, Transform);
                if (Transform) words[static_cast<size_t>(y) * job.width + x] = w;
                if ((haveLast && w == last) || WrittenTransparent(job, w)) continue;
                last = w;
                haveLast = true;
                if (!job.plans.Find(w)) mine.push_back(w);
            }
        });
        SortUnique(mine);
    }
    return Union(found);
}

// Pass 2: the plans of the missing words, made in parallel into chunks of
// each thread, which the shared cache then takes over as they are.
void MakePlans(const Job& job, const std::vector<uint32_t>& missing, int threads) {
    std::vector<const uint32_t*> entries(missing.size());
    std::vector<uint32_t> lengths(missing.size());
    std::vector<PlanChunks> chunks(static_cast<size_t>(threads));
    const long long count = static_cast<long long>(missing.size());
#pragma omp parallel num_threads(threads) if (threads > 1 && count > 1)
    {
        PlanChunks& mine = chunks[static_cast<size_t>(omp_get_thread_num())];
#pragma omp for schedule(dynamic, 16)
        for (long long i = 0; i < count; ++i) {
            const size_t n = static_cast<size_t>(i);
            const MixingPlan plan = MakeMixingPlan(TargetOf(missing[n], job.palette.comparer), job.palette, job.settings);
            lengths[n] = static_cast<uint32_t>(plan.size());
            entries[n] = mine.Append(plan.data(), lengths[n]);
        }
    }
    job.plans.Adopt(chunks, missing.data(), entries.data(), lengths.data(), missing.size());
}

// Pass 3: every pixel from its plan. `words` are the transformed words, or
// the picture itself.
template <bool Transform>
void WritePixels(const Job& job, const uint32_t* words, int threads) {
#pragma omp parallel num_threads(threads) if (threads > 1 && job.height > 2)
    {
        const unsigned team = static_cast<unsigned>(omp_get_num_threads());
        LastPlan last;
        std::vector<unsigned> thresholds(job.width);
        ForRowsOf(job, static_cast<unsigned>(omp_get_thread_num()), team, [&](unsigned y) {
            int mark = -1;
            const uint32_t* row = words + static_cast<size_t>(y) * job.width;
            job.matrices.ThresholdRow(y + job.origin, job.frameIndex, job.width, thresholds.data());
            for (unsigned x = 0; x < job.width; ++x) {
                const uint32_t w = !Transform && row[x] == NoPixel ? TransparentBlack : row[x];
                if (WrittenTransparent(job, w)) {
                    SetTransparent(job, x, y);
                    continue;
                }
                const uint32_t index = PlanEntryAt(StoredPlan(job.plans, last, w), thresholds[x], job);
                if (AlphaOf(w) != 0) mark = static_cast<int>(index);
                SetPixel(job, x, y, index);
            }
            job.lastMarkInRow[y] = mark;
        });
    }
}

template <bool Transform>
void DitherAllRows(const Job& job) {
    const int threads = omp_get_max_threads();
    std::vector<uint32_t> transformed(Transform ? static_cast<size_t>(job.width) * job.height : 0);
    const std::vector<uint32_t> missing = MissingWords<Transform>(job, transformed, threads);
    // With every plan made beforehand, the cache is only read.
    if (!missing.empty()) MakePlans(job, missing, threads);
    WritePixels<Transform>(job, Transform ? transformed.data() : job.picture, threads);
}

template <bool Transform>
void DiffuseAllRows(const Job& job, const ErrorKernel& kernel) {
    LastPlan last;
    // One-colour plans are answered directly: no plan per corrected word,
    // of which diffusion makes a great many.
    const bool nearest = PlansAreNearestColours(job.palette, job.settings);
    ErrorBuffer& errors = *job.errors;
    const ColorComparer comparer = job.palette.comparer;
    for (unsigned y = 0; y < job.height; ++y) {
        int mark = -1;
        for (unsigned x = 0; x < job.width; ++x) {
            const uint32_t source = SourceWord(job, x, y, Transform);
            const ChannelError e = errors.Take(x, y + job.origin);
            const unsigned A = AlphaOf(source);
            auto clamp = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
            const Channels c{clamp(job.channel[RedOf(source)] + e.r), clamp(job.channel[GreenOf(source)] + e.g),
                             clamp(job.channel[BlueOf(source)] + e.b),
                             clamp(static_cast<float>((A >= 128 ? A >> 1 : A) / 127.0) + e.a)};
            Channels p;
            if (WrittenTransparent(job, source)) {
                SetTransparent(job, x, y);
                p = {0, 0, 0, 1};
            } else {
                uint32_t index;
                const uint32_t corrected = WordFromChannels(c, comparer.gamma);
                if (nearest) {
                    // A one-entry plan gives its entry at every threshold value.
                    index = job.palette.mixCandidates[FindNearestCandidateRGB(corrected, job.palette).index].members[0];
                } else {
                    PlanCache::Plan plan = StoredPlan(job.plans, last, corrected);
                    if (!plan) {
                        // The first pixel of a corrected word makes its plan, from
                        // its own unrounded channels, for every later pixel of it.
                        job.plans.Add(corrected,
                                      MakeMixingPlan(ColorFromChannels(c, comparer), job.palette, job.settings));
                        plan = last.plan = job.plans.Find(corrected);
                    }
                    index = PlanEntry(plan, x, y + job.origin, job);
                }
                if (AlphaOf(corrected) != 0) mark = static_cast<int>(index);
                p = ChannelsOf(job.palette.palette[index]);
                SetPixel(job, x, y, index);
            }
            errors.Spread(kernel, x, y + job.origin, {p.r - c.r, p.g - c.g, p.b - c.b, p.a - c.a});
        }
        job.lastMarkInRow[y] = mark;
    }
}

// The entry that margins take in a palette image, so that they look as on a
// truecolour image, opaque black: the palette's own black, else a new entry
// when the table has room, else the palette colour nearest to black.
int MarginEntry(gdImagePtr image, const DitherPalette& palette) {
    for (size_t i = 0; i < palette.palette.size(); ++i)
        if (palette.palette[i].word == 0) return static_cast<int>(i);
    if (gdImageColorsTotal(image) < gdMaxColors) return gdImageColorAllocateAlpha(image, 0, 0, 0, 0);
    const ColorComparer comparer = palette.comparer;
    const ColorInfo black = MakeColorInfo(0, comparer);
    size_t best = 0;
    for (size_t i = 1; i < palette.palette.size(); ++i)
        if (ColorCompare(black, palette.palette[i], comparer) < ColorCompare(black, palette.palette[best], comparer))
            best = i;
    return static_cast<int>(best);
}

// The picture is width x height at (left, top); everything around it is margin.
void FillMargins(gdImagePtr image, unsigned width, unsigned height, int pictureTop, int pictureLeft, int entry) {
    const unsigned char index = static_cast<unsigned char>(entry);
    const unsigned imageWidth = static_cast<unsigned>(gdImageSX(image));
    const unsigned imageHeight = static_cast<unsigned>(gdImageSY(image));
    const unsigned top = static_cast<unsigned>(pictureTop), left = static_cast<unsigned>(pictureLeft);
    for (unsigned y = 0; y < imageHeight; ++y) {
        unsigned char* row = image->pixels[y];
        if (y < top || y >= top + height) {
            std::fill(row, row + imageWidth, index);
        } else {
            std::fill(row, row + left, index);
            std::fill(row + left + width, row + imageWidth, index);
        }
    }
}

// Dithers the job's rows; `pictureHeight` is that of the whole picture, which
// the transformation's positions are made for.
void RunJob(Job& job, unsigned pictureHeight) {
    job.plans.Prepare(job.palette);
    if (job.transform) job.transform->Prepare(job.width, pictureHeight);
    for (unsigned i = 0; i < 256; ++i) job.channel[i] = static_cast<float>(g(i / 255.0, job.palette.comparer.gamma));
    const ErrorKernel* kernel = ErrorKernelFor(job.settings.ErrorDiffusionMethod);
    if (kernel)
        job.transform ? DiffuseAllRows<true>(job, *kernel) : DiffuseAllRows<false>(job, *kernel);
    else
        job.transform ? DitherAllRows<true>(job) : DitherAllRows<false>(job);
}

}  // namespace

void PrepareDitherPlans(const uint32_t* const* pictures, unsigned count, unsigned width, unsigned height,
                        const DitherPalette& palette, const DitherSettings& settings, PlanCache& plans) {
    plans.Prepare(palette);
    const size_t colours = palette.palette.size();
    if (colours == 0 || count == 0 || width == 0 || height == 0) return;
    // Which words MakeDitheredImage writes transparent instead of from a plan.
    const bool paletteImage = colours <= gdMaxColors;
    const bool keepsTransparent = (paletteImage && colours < static_cast<size_t>(gdMaxColors)) || !paletteImage;
    const int threads = omp_get_max_threads();
    const long long rows = static_cast<long long>(count) * height;
    std::vector<std::vector<uint32_t>> found(static_cast<size_t>(threads));
#pragma omp parallel num_threads(threads) if (threads > 1 && rows > 2)
    {
        std::vector<uint32_t>& mine = found[static_cast<size_t>(omp_get_thread_num())];
        uint32_t last = 0;
        bool haveLast = false;
#pragma omp for schedule(static)
        for (long long r = 0; r < rows; ++r) {
            const uint32_t* row = pictures[r / height] + static_cast<size_t>(r % height) * width;
            for (unsigned x = 0; x < width; ++x) {
                const uint32_t w = row[x] == NoPixel ? TransparentBlack : row[x];
                if ((haveLast && w == last) || (keepsTransparent && FullyTransparent(w))) continue;
                last = w;
                haveLast = true;
                if (!plans.Find(w)) mine.push_back(w);
            }
        }
        SortUnique(mine);
    }
    const std::vector<uint32_t> missing = Union(found);
    if (missing.empty()) return;
    // MakePlans reads the palette and the settings of the job only.
    std::vector<int> noMarks;
    const DitherMatrices noMatrices;
    const Job job{nullptr, 0, width, height, palette, noMatrices, settings, nullptr, plans, nullptr, nullptr, 0,
                  nullptr, 0, 0, paletteImage, -1, keepsTransparent, noMarks, {}};
    MakePlans(job, missing, threads);
}

DitheredRows::DitheredRows(unsigned width, unsigned height, unsigned frameIndex, const DitherPalette& palette,
                           const DitherMatrices& matrices, const DitherSettings& settings,
                           TransformCache* transform, PlanCache& plans)
    : width_(width), height_(height), frameIndex_(frameIndex), palette_(palette), matrices_(matrices),
      settings_(settings), transform_(transform && transform->transform().Active() ? transform : nullptr),
      plans_(plans), errors_(width) {}

void DitheredRows::Make(const uint32_t* rows, unsigned top, unsigned count, uint32_t* out) {
    if (count == 0 || palette_.palette.empty()) return;
    const size_t colours = palette_.palette.size();
    const bool paletteImage = colours <= gdMaxColors;
    // The image's extra entry comes right after the palette's.
    const int transparentEntry =
        paletteImage && colours < static_cast<size_t>(gdMaxColors) ? static_cast<int>(colours) : -1;
    std::vector<int> lastMarkInRow(count, -1);
    Job job{rows, frameIndex_, width_, count, palette_, matrices_, settings_, transform_, plans_, nullptr, out, top,
            &errors_, 0, 0, paletteImage, transparentEntry, transparentEntry >= 0 || !paletteImage, lastMarkInRow, {}};
    RunJob(job, height_);
}

gdImagePtr MakeDitheredImage(const uint32_t* picture, unsigned frameIndex, unsigned width, unsigned height,
                             const DitherPalette& palette, const DitherMatrices& matrices,
                             const DitherSettings& settings, const OutputSettings& output,
                             TransformCache* transformCache, PlanCache& plans) {
    const auto& padding = output.Padding;
    const long long imageWidth = static_cast<long long>(width) + padding.left + padding.right;
    const long long imageHeight = static_cast<long long>(height) + padding.top + padding.bottom;
    if (imageWidth > INT_MAX || imageHeight > INT_MAX) return nullptr;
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
        if (padding.top > 0 || padding.bottom > 0 || padding.left > 0 || padding.right > 0)
            FillMargins(image, width, height, padding.top, padding.left, MarginEntry(image, palette));
    }
    // No colour counted: every pixel of the pictures is uncovered, and all
    // of them take the transparent entry.
    if (colours == 0) {
        for (unsigned y = 0; y < height; ++y)
            std::fill(image->pixels[y + static_cast<unsigned>(padding.top)] + padding.left,
                      image->pixels[y + static_cast<unsigned>(padding.top)] + padding.left + width,
                      static_cast<unsigned char>(transparentEntry));
        return image;
    }

    const bool transform = transformCache && transformCache->transform().Active();
    std::vector<int> lastMarkInRow(height, -1);
    ErrorBuffer errors(width);
    Job job{picture, frameIndex, width, height, palette, matrices, settings,
            transform ? transformCache : nullptr, plans, image, nullptr, 0, &errors, padding.top, padding.left,
            paletteImage, transparentEntry, transparentEntry >= 0 || !paletteImage, lastMarkInRow, {}};
    RunJob(job, height);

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
