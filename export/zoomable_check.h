// The start-up check of --zoomable: the map's directory can be written and
// holds no other map, and Leaflet is there to be copied next to the page, so
// that a map that could not be written stops the run before the first frame.
#pragma once

#include <string>

#include "export/output_plan.h"

// Where Debian's libjs-leaflet puts Leaflet; the page's copy comes from here.
extern const char LeafletDirectory[];

// False, after saying why, when the map cannot be written into `directory`.
// A run without still methods makes no map: that is said, and the check
// passes. `directory` may be missing; it is then made when the map is.
bool CheckZoomableDirectory(const std::string& directory, const OutputPlan& plan);

// Whether the plan has a picture to make a map of.
bool HasStillOutput(const OutputPlan& plan);
