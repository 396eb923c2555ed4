// Checks made before the first frame is read, so that a run whose pictures
// could not all be saved stops before the work rather than after it: every
// file of the run gets a name of its own, no name is too long, every name
// can be a file (not empty, no directory, socket or block device stands
// there), and every directory the names lead into (through symbolic links)
// exists and is writable.
#pragma once

#include "export/output_plan.h"

#include "core/forced_alignments.h"
#include "core/settings.h"

// The most files any method of the run can write: an animation has one per
// placed frame, and no more frames are placed than the input files hold
// (`frameCount`, as far as their headers tell).
// `least` is the smallest canvas the run can have; with the margins of
// `output` it must fit every format of the plan. An animation must go to a
// format that holds one.
// Prints each problem ("framefuse: ...") and returns false when there is one.
bool CheckOutputFiles(const OutputPlan& plan, const OutputSettings& output, unsigned frameCount, CanvasExtent least);
