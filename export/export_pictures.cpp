/*
 * Runs each method of the plan through its own exporter into a sink and adds up the files that
 * were not written. Numbered files share one sink for the whole run, while a method stored in one
 * file gets an animation sink of its own. A zoomable map takes its still methods along the way and
 * is finished after the last one.
 */
#include "export/export_pictures.h"

#include <cstdio>
#include <memory>

#include "export/animation_formats.h"
#include "export/animation_sink.h"
#include "export/numbered_files.h"

unsigned ExportPictures(const Canvas& canvas, const OutputPlan& plan, const ExportSettings& settings,
                        TransformCache* transform, ZoomableMap* zoomable) {
    if (canvas.frameCounter() == 0) return 0;
    const Canvas::Bounds& b = canvas.bounds();
    const unsigned width = static_cast<unsigned>(b.xmax - b.xmin);
    const unsigned height = static_cast<unsigned>(b.ymax - b.ymin);
    // No picture is saved of a single row or column; the run must say so
    // rather than end as if its pictures were written.
    if (width <= 1 || height <= 1)
        std::fprintf(stderr,
                     "framefuse: The merged picture is %ux%u pixels, too small to save: both sides must be at "
                     "least 2 pixels\n",
                     width, height);
    NumberedFiles numbered(plan);
    unsigned refused = 0;
    for (const MethodOutput& output : plan.outputs) {
        PictureSink* sink = &numbered;
        std::unique_ptr<AnimationSink> animation;
        if (output.oneFile) {
            animation = std::make_unique<AnimationSink>(plan, AnimationEncoderOf(output.format), plan.delay);
            sink = animation.get();
        }
        MethodExporter exporter(canvas, plan, output, settings, transform);
        refused += exporter.Run(*sink);
        // The animation sink ends with this iteration, so its failures are added now; those of the
        // shared sink are added once, at the return.
        if (animation) refused += animation->failures();
        if (zoomable && !output.animated) zoomable->AddMethod(canvas, output, exporter);
    }
    if (zoomable) refused += zoomable->Finish(canvas);
    return refused + numbered.failures();
}
