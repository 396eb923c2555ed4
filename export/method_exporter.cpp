#include "export/method_exporter.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/memory_budget.h"
#include "core/pixel_word.h"
#include "dither/error_diffusion.h"
#include "dither/mix_candidates.h"
#include "dither/plans.h"
#include "output/dithered_writer.h"
#include "output/image_writer.h"
#include "palette/reduce_palette.h"
#include "pixels/playback_count.h"
#include "pixels/pixel_methods.h"

namespace {

// The colour count sees the words the files will hold: transformed, when a
// transformation is active.
WordTransform CountedTransform(TransformCache* cache) {
    if (!cache || !cache->transform().Active()) return nullptr;
    const ColourTransform* transform = &cache->transform();
    return [transform](uint32_t word, unsigned frameno, unsigned x, unsigned y) {
        return transform->Apply(word, frameno, x, y);
    };
}

// What counting the pictures one after another gives, as PictureCounts.
PictureCounts CountsOf(const PlaybackCount& count) {
    PictureCounts counts;
    counts.uncovered = count.uncovered();
    for (const PlaybackCount::Colour& c : count.Colours()) counts.colours.push_back({c.word, c.firstPicture, c.weight});
    return counts;
}

}  // namespace

PictureCounts MethodExporter::CountFromLogs(unsigned pictures) const {
    PlaybackCount count;
    const Canvas::Bounds& b = canvas_.bounds();
    // Asked only after CountsPlayback said every block can tell it.
    if (!canvas_.CountPlayback(output_.method, pictures, b.xmin, b.ymin, width_, height_, count))
        throw std::logic_error("the canvas could not count the pictures it said it could");
    return CountsOf(count);
}

MethodExporter::MethodExporter(const Canvas& canvas, const OutputPlan& plan, const MethodOutput& output,
                               const ExportSettings& settings, TransformCache* transform)
    : canvas_(canvas), plan_(plan), output_(output), settings_(settings), transform_(transform) {
    const bool gif = output.format == FileFormat::Gif;
    if (settings.palette.QuantizeSteps.empty()) maker_ = gif ? Maker::Gif : Maker::TrueColour;
    else maker_ = gif ? Maker::DitheredGif : Maker::Dithered;
    const Canvas::Bounds& b = canvas.bounds();
    width_ = static_cast<unsigned>(b.xmax - b.xmin);
    height_ = static_cast<unsigned>(b.ymax - b.ymin);
}

bool MethodExporter::InstallPalette(unsigned pictures) {
    const Canvas::Bounds& b = canvas_.bounds();
    const PictureRenderer render = [&](unsigned frame) {
        return canvas_.GetPicture(output_.method, frame, b.xmin, b.ymin, width_, height_);
    };
    const ReduceOptions options{settings_.palette.UseYUV,
                                MakeColorComparer(settings_.colorDiff, settings_.deltaEFormula)};
    const bool gif = output_.format == FileFormat::Gif;
    const WordTransform counted = CountedTransform(transform_);
    // An animation played back from the logs is counted from the logs: each
    // already holds every change its pixel shows, so no picture needs to be
    // rendered before the ones that are written.
    const ReducedPalette reduced =
        !counted && canvas_.CountsPlayback(output_.method)
            ? PreparePalette(settings_.palette.QuantizeSteps, options, pictures,
                             PictureCounter([&] { return CountFromLogs(pictures); }), gif)
            : PreparePalette(settings_.palette.QuantizeSteps, options, pictures, render, counted, gif);
    // The mixes of a palette grow as the powers of its size: a few dozen
    // colours allowed to mix by the dozen make more than any memory holds.
    const double available = AvailableMemory();
    double candidates = 0;
    if (!MixCandidatesFit(DitherPaletteColours(reduced.histogram, reduced.limit, options.comparer), options.comparer,
                          settings_.dither, available / BytesPerMixCandidate, candidates)) {
        std::fprintf(stderr,
                     "framefuse: Out of memory while making the dither palette of %s (--quantize, --dithcombine): "
                     "its mix candidates, more than %.0f, would need more than the %s there is; its pictures are "
                     "not written\n",
                     PixelMethodName(output_.method), std::floor(available / BytesPerMixCandidate),
                     MemoryAmount(available).c_str());
        return false;
    }
    ditherPalette_ = BuildDitherPalette(reduced.histogram, reduced.limit, settings_.dither, options.comparer);
    planCache_.Clear();  // its plans were made for the previous palette
    return true;
}

gdImagePtr MethodExporter::Make(const uint32_t* picture, unsigned frameIndex, bool* ownColours) {
    // Images made in a batch are dithered ones, never a picture's own colours.
    if (ownColours) *ownColours = false;
    // Only the thread that made an image, or the one handing its batch
    // over, looks at its slot.
    for (Batch& batch : batches_)
        if (frameIndex >= batch.first && frameIndex - batch.first < batch.made.size()) {
            gdImagePtr& made = batch.made[frameIndex - batch.first];
            if (made) {
                gdImagePtr image = made;
                made = nullptr;
                return image;
            }
        }
    const OutputSettings& output = settings_.output;
    switch (maker_) {
    case Maker::TrueColour:
        return MakeTrueColorImage(picture, frameIndex, width_, height_, output, transform_);
    case Maker::Gif:
        return MakeGifImage(picture, frameIndex, width_, height_, output, transform_, ownColours);
    case Maker::Dithered:
    case Maker::DitheredGif: {
        gdImagePtr image = MakeDitheredImage(picture, frameIndex, width_, height_, ditherPalette_, ditherMatrices_,
                                             settings_.dither, output, transform_, planCache_);
        return maker_ == Maker::DitheredGif ? ToGifPaletteImage(image) : image;  // a palette image passes unchanged
    }
    }
    return nullptr;
}

// The sizes that the forced motions and the margins tell were checked before
// the first frame; this is what the frames themselves added. Asked before
// any colour is counted.
bool MethodExporter::TooLargeForFormat(unsigned pictures) const {
    const auto& pad = settings_.output.Padding;
    const unsigned long long w = static_cast<unsigned long long>(width_) + pad.left + pad.right;
    const unsigned long long h = static_cast<unsigned long long>(height_) + pad.top + pad.bottom;
    const FileFormatRow& format = FileFormatOf(output_.format);
    if (w <= format.maxSide && h <= format.maxSide) return false;
    const unsigned files = output_.Files(pictures);
    std::fprintf(stderr,
                 "framefuse: %s: a %llux%llu picture is larger than %s can hold (at most %lu pixels a side); "
                 "%u %s not written\n",
                 plan_.FileName(output_, 0).c_str(), w, h, format.name, format.maxSide, files,
                 files == 1 ? "file" : "files");
    return true;
}

void MethodExporter::MakeRows(const uint32_t* rows, unsigned top, unsigned count, uint32_t* out) {
    if (maker_ == Maker::TrueColour || maker_ == Maker::Gif) {
        TrueColourRows(rows, 0, width_, height_, top, count, transform_, out);
        return;
    }
    if (top == 0 || !rows_)
        rows_ = std::make_unique<DitheredRows>(width_, height_, 0, ditherPalette_, ditherMatrices_, settings_.dither,
                                               transform_, planCache_);
    rows_->Make(rows, top, count, out);
    // What the canvas holds no colour for stays uncovered.
    const size_t words = static_cast<size_t>(width_) * count;
    for (size_t i = 0; i < words; ++i)
        if (rows[i] == NoPixel) out[i] = NoPixel;
}

// An animation's pictures are rendered several at a time, each band of rows
// read at every frame in turn by one thread, and made into images side by
// side, a thread each, as many as the threads and a modest share of the
// memory allow. That wakes the team once per batch instead of several times
// per picture. It needs images that one thread makes without writing what
// the others read: error diffusion, which goes through a picture in scan
// order on one thread, where every plan is one colour (the nearest, made on
// the spot); ordered dithering, once the plans of all the batch's colours
// are in the shared cache. Diffusion with plans of several colours adds to
// the cache as it goes, and a transformation keeps caches of its own: those
// images are made one after another, each with the team.
unsigned MethodExporter::PicturesMadeTogether() const {
    if (!output_.animated || (maker_ != Maker::Dithered && maker_ != Maker::DitheredGif)) return 1;
    const DitherSettings& d = settings_.dither;
    if (ErrorKernelFor(d.ErrorDiffusionMethod) && !PlansAreNearestColours(ditherPalette_, d)) return 1;
    if (transform_ && transform_->transform().Active()) return 1;
    // A picture in words, its palette image and the diffusion's rows; two
    // batches at a time, one handed over while the next is made, each in a
    // share of the memory that keeps the save about as small as before.
    const double bytesPerPicture = 6.0 * width_ * height_ + 1;
    const double room = std::min(16.0 * 1024 * 1024, AvailableMemory() / 16);
    const double fit = std::floor(room / bytesPerPicture);
    return static_cast<unsigned>(std::max(1.0, std::min<double>(omp_get_max_threads(), fit)));
}

void MethodExporter::MakeBatch(Batch& batch, unsigned first, unsigned count, Batch* ready, PictureSink& sink) {
    const Canvas::Bounds& b = canvas_.bounds();
    batch.first = first;
    batch.pictures = canvas_.GetPictures(output_.method, first, count, b.xmin, b.ymin, width_, height_);
    if (!ErrorKernelFor(settings_.dither.ErrorDiffusionMethod)) {
        std::vector<const uint32_t*> words(count);
        for (unsigned k = 0; k < count; ++k) words[k] = batch.pictures[k].data();
        PrepareDitherPlans(words.data(), count, width_, height_, ditherPalette_, settings_.dither, planCache_);
    }
    // Every image is made with the same palette: the cache is set for it
    // before the threads read it.
    planCache_.Prepare(ditherPalette_);
    batch.made.assign(count, nullptr);
    std::vector<std::exception_ptr> failures(count + 1);
    const int n = static_cast<int>(count);
#pragma omp parallel
    {
        // Each image on its own thread, without a team of its own.
        omp_set_num_threads(1);
        // The sink waits for its encoders at times: meanwhile the other
        // threads make the next images.
#pragma omp single nowait
        if (ready) {
            try {
                HandOver(*ready, sink);
            } catch (...) {
                failures[count] = std::current_exception();
            }
        }
#pragma omp for schedule(dynamic, 1) nowait
        for (int k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(k);
            try {
                batch.made[i] = Make(batch.pictures[i].data(), first + static_cast<unsigned>(k));
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    }
    for (std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
}

void MethodExporter::DropBatches() {
    for (Batch& batch : batches_) {
        for (gdImagePtr& image : batch.made)
            if (image) gdImageDestroy(image);
        batch = Batch{};
    }
}

void MethodExporter::HandOver(Batch& batch, PictureSink& sink) {
    for (size_t k = 0; k < batch.pictures.size(); ++k)
        sink.Add(batch.pictures[k], batch.first + static_cast<unsigned>(k), *this);
    // The slots stay, empty, while the threads making the next batch look
    // past them; the next batch made in them replaces them.
    for (gdImagePtr& image : batch.made)
        if (image) {
            gdImageDestroy(image);
            image = nullptr;
        }
}

// Images are encoded while the next pictures are rendered; whatever the
// save prints on its own waits for the sink first.
unsigned MethodExporter::Run(PictureSink& sink) {
    if (canvas_.frameCounter() == 0) return 0;
    std::fprintf(stderr, "Saving(%d)\n", canvas_.frameCounter());
    const bool paletted = !settings_.palette.QuantizeSteps.empty();
    if (paletted) {
        const DitherSettings& d = settings_.dither;
        ditherMatrices_ = MakeDitherMatrices(static_cast<unsigned>(d.DitherMatrixWidth),
                                             static_cast<unsigned>(d.DitherMatrixHeight), d.TemporalDitherLength,
                                             d.TemporalDitherMSB);
    }
    omp_set_max_active_levels(8);  // writers start their own parallel regions
    const unsigned pictures = output_.Pictures(canvas_.frameCounter());
    const bool written = width_ > 1 && height_ > 1;
    if (written && TooLargeForFormat(pictures)) return output_.Files(pictures);
    if (paletted && !InstallPalette(pictures)) return output_.Files(pictures);

    PictureRun run;
    run.output = &output_;
    run.pictures = written ? pictures : 0;
    run.width = width_;
    run.height = height_;
    const bool transformed = transform_ && transform_->transform().Active();
    run.equalPicturesEqualImages = settings_.output.TemporalDitherLength == 1 && !transformed;
    sink.Begin(run);
    const Canvas::Bounds& b = canvas_.bounds();
    const unsigned together = PicturesMadeTogether();
    // A picture narrower or lower than 2 pixels is not saved.
    if (together > 1) {
        // Each batch is handed over while the next one is made.
        Batch* ready = nullptr;
        try {
            for (unsigned i = 0; i < run.pictures; i += together) {
                Batch& batch = batches_[(i / together) % 2];
                MakeBatch(batch, i, std::min(together, run.pictures - i), ready, sink);
                ready = &batch;
            }
            if (ready) HandOver(*ready, sink);
        } catch (...) {
            DropBatches();
            throw;
        }
    } else {
        for (unsigned i = 0; i < run.pictures; ++i) {
            std::vector<uint32_t> picture = canvas_.GetPicture(output_.method, i, b.xmin, b.ymin, width_, height_);
            sink.Add(picture, i, *this);
        }
    }
    sink.End();
    if (output_.animated) std::fflush(stdout);
    // Files not made of a picture too small to save count as not written.
    return written ? 0 : output_.Files(pictures);
}
