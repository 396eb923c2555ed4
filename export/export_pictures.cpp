#include "export/export_pictures.h"

#include <memory>

#include "export/animation_formats.h"
#include "export/animation_sink.h"
#include "export/numbered_files.h"

unsigned ExportPictures(const Canvas& canvas, const OutputPlan& plan, const ExportSettings& settings,
                        TransformCache* transform, ZoomableMap* zoomable) {
    if (canvas.frameCounter() == 0) return 0;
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
        if (animation) refused += animation->failures();
        if (zoomable && !output.animated) zoomable->AddMethod(canvas, output, exporter);
    }
    if (zoomable) refused += zoomable->Finish(canvas);
    return refused + numbered.failures();
}
