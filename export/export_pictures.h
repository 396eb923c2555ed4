// The save at the end of a run: every method of the plan, in method order,
// into the sink its files need.
#pragma once

#include "canvas/canvas.h"
#include "export/method_exporter.h"
#include "export/output_plan.h"
#include "export/zoomable_map.h"
#include "output/transform_cache.h"

// Saves nothing for a canvas without frames. Returns the number of files
// not written (each reported): a failure never passes for success. With a
// `zoomable` map, each still method's pyramid follows its picture.
unsigned ExportPictures(const Canvas& canvas, const OutputPlan& plan, const ExportSettings& settings,
                        TransformCache* transform, ZoomableMap* zoomable = nullptr);
