// Saving one method: its palette and dithering state, the one way its
// pictures become images, and the rendering of its pictures in frame order
// into a sink.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gd.h>

#include "canvas/canvas.h"
#include "color/delta_e_formula.h"
#include "core/settings.h"
#include "dither/bayer.h"
#include "dither/dither_palette.h"
#include "export/output_plan.h"
#include "export/picture_sink.h"
#include "palette/count_colors.h"
#include "output/dithered_writer.h"
#include "output/plan_cache.h"
#include "output/transform_cache.h"

// What saving reads besides the pixel settings: where the files go and,
// with --quantize steps, how the palette is made, colours are compared and
// pictures are dithered.
struct ExportSettings {
    const OutputSettings& output;
    const PaletteSettings& palette;
    const ColorDiffSettings& colorDiff;
    const DitherSettings& dither;
    const DeltaEFormula* deltaEFormula = nullptr;  // the run's compiled --deltae formula, if any
};

class MethodExporter : public ImageMaker {
public:
    // `transform` is the run's colour transformation (null: none); the
    // canvas, settings and transformation must outlive the exporter.
    MethodExporter(const Canvas& canvas, const OutputPlan& plan, const MethodOutput& output,
                   const ExportSettings& settings, TransformCache* transform);
    ~MethodExporter() override { DropBatches(); }
    MethodExporter(const MethodExporter&) = delete;
    MethodExporter& operator=(const MethodExporter&) = delete;

    // Renders every picture of the method and hands it to `sink`. Returns
    // the files not written because the pictures are larger than the format
    // can hold (reported once for the method) or, one pixel wide or high,
    // too small to save (reported once for the run).
    unsigned Run(PictureSink& sink);

    // The colour words the method's still image holds (without margins) at
    // picture rows top .. top + count - 1, given the canvas's words for
    // them: for output made a strip at a time, after Run, top to bottom
    // (a call with top 0 starts the picture over). What the canvas holds no
    // colour for stays NoPixel. A GIF without a palette of ours gets the
    // words before gd reduces them to 256 colours, which only the whole
    // picture can tell.
    void MakeRows(const uint32_t* rows, unsigned top, unsigned count, uint32_t* out);

    bool MakesTrueColour() const override { return maker_ == Maker::TrueColour; }
    gdImagePtr Make(const uint32_t* picture, unsigned frameIndex, bool* ownColours = nullptr) override;

private:
    // Chosen once, from the format and whether a palette is made.
    enum class Maker { TrueColour, Gif, Dithered, DitheredGif };

    // Counts and reduces the colours of `pictures` pictures and installs the
    // dither palette the images are made with; false (and reported) when its
    // mix candidates could not fit into the memory.
    bool InstallPalette(unsigned pictures);
    // The colour count of an animation's pictures from the canvas's logs.
    PictureCounts CountFromLogs(unsigned pictures) const;
    bool TooLargeForFormat(unsigned pictures) const;
    // How many pictures are rendered and made into images together, on a
    // thread each: more than one only where making an image runs on one
    // thread and writes nothing the others read.
    unsigned PicturesMadeTogether() const;
    // Pictures read and made into images together, kept until the sink has
    // taken them.
    struct Batch {
        unsigned first = 0;
        std::vector<std::vector<uint32_t>> pictures;
        std::vector<gdImagePtr> made;  // of pictures[k]; null once taken, or when not made
    };
    // Renders `count` pictures from `first` into `batch` and makes their
    // images on the team, a thread each, while one thread of it hands the
    // batch `ready` (if any) to the sink.
    void MakeBatch(Batch& batch, unsigned first, unsigned count, Batch* ready, PictureSink& sink);
    // Hands the batch's pictures to the sink in frame order and destroys the
    // images it did not ask for (pictures it links to the one before).
    void HandOver(Batch& batch, PictureSink& sink);
    // Destroys the images of both batches.
    void DropBatches();

    const Canvas& canvas_;
    const OutputPlan& plan_;
    const MethodOutput& output_;
    const ExportSettings& settings_;
    TransformCache* transform_;
    Maker maker_;
    unsigned width_, height_;
    DitherPalette ditherPalette_;
    DitherMatrices ditherMatrices_;
    PlanCache planCache_;  // plans of ditherPalette_, per writer thread
    std::unique_ptr<DitheredRows> rows_;  // MakeRows' dithering, errors carried down the picture
    // The batches being made and being handed over; Make takes their images.
    Batch batches_[2];
};
