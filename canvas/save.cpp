// Saving the canvas: one still picture per still method, numbered frames per
// animated method, repeated animation frames as hard links.
#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "canvas/canvas.h"
#include "canvas/output_name.h"
#include "output/atomic_file.h"
#include "output/dithered_writer.h"
#include "output/gif_palette.h"
#include "output/image_writer.h"
#include "output/write_behind.h"
#include "palette/reduce_palette.h"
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

}  // namespace

void Canvas::InstallPalette(const SaveSettings& settings, TransformCache* transform, PixelMethod method,
                            unsigned frameCount) {
    const unsigned width = static_cast<unsigned>(bounds_.xmax - bounds_.xmin);
    const unsigned height = static_cast<unsigned>(bounds_.ymax - bounds_.ymin);
    const PictureRenderer render = [&](unsigned frame) {
        return GetPicture(method, frame, bounds_.xmin, bounds_.ymin, width, height);
    };
    const ReduceOptions options{settings.palette.UseYUV, MakeColorComparer(settings.colorDiff, settings.deltaEFormula)};
    const ReducedPalette reduced =
        PreparePalette(settings.palette.QuantizeSteps, options, frameCount, render, CountedTransform(transform),
                       UseGifFormat(settings.output.GifMode, IsAnimatedMethod(method)));
    ditherPalette_ = BuildDitherPalette(reduced.histogram, reduced.limit, settings.dither, options.comparer);
    planCache_.Clear();  // its plans were made for the previous palette
}

gdImagePtr Canvas::MakeImage(const SaveSettings& settings, TransformCache* transform, const uint32_t* picture, unsigned frameIndex,
                             unsigned width, unsigned height) {
    if (settings.palette.QuantizeSteps.empty())
        return MakeTrueColorImage(picture, frameIndex, width, height, settings.output, transform);
    return MakeDitheredImage(picture, frameIndex, width, height, ditherPalette_, ditherMatrices_, settings.dither,
                             settings.output, transform, planCache_);
}

void Canvas::Save(const SaveSettings& settings, TransformCache* transform) {
    if (frameCounter_ == 0) return;
    for (PixelMethod m : AllPixelMethods)
        if (pixels_->PixelMethods & MethodBit(m)) SaveMethod(settings, transform, m);
}

// Images are encoded while the next pictures are rendered; their lines and
// files come out in order through the writer, and whatever the save prints
// or writes on its own waits for the writer first.
void Canvas::SaveMethod(const SaveSettings& settings, TransformCache* transform, PixelMethod method) {
    if (frameCounter_ == 0) return;
    std::fprintf(stderr, "Saving(%d)\n", frameCounter_);
    if (!settings.palette.QuantizeSteps.empty()) {
        const DitherSettings& d = settings.dither;
        ditherMatrices_ = MakeDitherMatrices(static_cast<unsigned>(d.DitherMatrixWidth),
                                             static_cast<unsigned>(d.DitherMatrixHeight), d.TemporalDitherLength,
                                             d.TemporalDitherMSB);
    }
    omp_set_max_active_levels(8);  // writers start their own parallel regions
    if (IsAnimatedMethod(method)) {
        unsigned n = frameCounter_;
        if (LoopingMethodsMask & MethodBit(method)) n = std::min(n, pixels_->LoopLength);
        if (!settings.palette.QuantizeSteps.empty()) InstallPalette(settings, transform, method, n);
        for (unsigned i = 0; i < n; ++i) SaveFrame(settings, transform, method, i, i);
        writer_.Wait();
        std::fflush(stdout);
    } else {
        if (!settings.palette.QuantizeSteps.empty()) InstallPalette(settings, transform, method, 1);
        SaveFrame(settings, transform, method, 0, 0);
        writer_.Wait();
    }
}

void Canvas::SaveFrame(const SaveSettings& settings, TransformCache* transform, PixelMethod method, unsigned frameIndex,
                       unsigned fileNumber) {
    const OutputSettings& output = settings.output;
    const unsigned width = static_cast<unsigned>(bounds_.xmax - bounds_.xmin);
    const unsigned height = static_cast<unsigned>(bounds_.ymax - bounds_.ymin);
    if (height <= 1 || width <= 1) return;
    std::vector<uint32_t> picture = GetPicture(method, frameIndex, bounds_.xmin, bounds_.ymin, width, height);

    const bool gif = UseGifFormat(output.GifMode, IsAnimatedMethod(method));
    const std::string fileName = OutputFileName(output, pixels_->PixelMethods, method, fileNumber);
    // Printed by the writer, in turn with the files before it.
    char line[64];
    std::snprintf(line, sizeof line, ": (%d,%d)-(%d,%d)\n", 0, 0, width, height);
    std::string message = fileName + line;

    // A frame equal to the previous one is stored as a link to its file.
    // Not with temporal dithering or a transformation, where equal canvas
    // pictures can still give different images.
    const bool transformed = transform && transform->transform().Active();
    if (output.TemporalDitherLength == 1 && IsAnimatedMethod(method) && !transformed) {
        bool repeated = !lastSavedName_.empty() && picture == lastSavedPixels_;
        bool linked = false;
        if (repeated) {
            // The file linked to must be in place, and the lines of the
            // frames before printed.
            writer_.Wait();
            // An older file may still stand under the name whose write
            // failed: the frame must not become a link to it.
            if (writer_.lastFailed()) {
                lastSavedName_.clear();
                repeated = false;
            }
        }
        if (repeated) {
            std::fputs(message.c_str(), stderr);
            message.clear();
            std::fprintf(stderr, "->link (%u,%u)\n", static_cast<unsigned>(picture.size()),
                         static_cast<unsigned>(picture.size()));
            linked = ReplaceWithHardLink(lastSavedName_, fileName);
            // Some file systems have no hard links, and the previous file may
            // be missing: the frame is then stored as a file of its own.
            if (!linked)
                std::fprintf(stderr, "framefuse: Warning: cannot link %s to %s: %s; writing it as a file\n",
                             fileName.c_str(), lastSavedName_.c_str(), std::strerror(errno));
            std::fflush(stderr);
        }
        lastSavedPixels_ = std::move(picture);
        lastSavedName_ = fileName;
        if (linked) return;
        Write(settings, transform, lastSavedPixels_.data(), frameIndex, width, height, gif, std::move(message),
              fileName);
        return;
    }
    Write(settings, transform, picture.data(), frameIndex, width, height, gif, std::move(message), fileName);
}

// A GIF's palette image is made here rather than by the writer: it is a
// quarter of the truecolour picture, so several can be encoded at once for
// the memory of one truecolour picture.
void Canvas::Write(const SaveSettings& settings, TransformCache* transform, const uint32_t* picture,
                   unsigned frameIndex, unsigned width, unsigned height, bool gif, std::string message,
                   const std::string& fileName) {
    const bool truecolour = settings.palette.QuantizeSteps.empty() && !gif;
    writer_.MakeRoom(truecolour);
    gdImagePtr image = gif && settings.palette.QuantizeSteps.empty()
                           ? MakeGifImage(picture, frameIndex, width, height, settings.output, transform)
                           : MakeImage(settings, transform, picture, frameIndex, width, height);
    if (gif) image = ToGifPaletteImage(image);  // a palette image passes unchanged
    writer_.Start(std::move(message), image, gif, fileName);
}
