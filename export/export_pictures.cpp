#include "export/export_pictures.h"

#include <memory>

#include "export/numbered_files.h"

unsigned ExportPictures(const Canvas& canvas, const OutputPlan& plan, const ExportSettings& settings,
                        TransformCache* transform) {
    if (canvas.frameCounter() == 0) return 0;
    NumberedFiles numbered(plan);
    unsigned refused = 0;
    for (const MethodOutput& output : plan.outputs) {
        PictureSink* sink = &numbered;
        MethodExporter exporter(canvas, plan, output, settings, transform);
        refused += exporter.Run(*sink);
    }
    return refused + numbered.failures();
}
