// The page of the zoomable map, DIR/index.html: Leaflet with a plain
// (non-geographic) coordinate system, one layer per still method with a
// switcher, the map pixel under the pointer, and the frames' positions as a
// layer to show at will. It reads only files next to it, so it works offline
// from the file system.
#pragma once

#include <string>
#include <vector>

#include "export/placed_frame.h"

struct ZoomablePage {
    unsigned width = 0, height = 0;  // of the map, in picture pixels
    struct Layer {
        std::string name;  // the folder of its tiles
        unsigned deepest;  // the level at one picture pixel per tile pixel
    };
    std::vector<Layer> layers;
    std::vector<PlacedFrame> frames;  // in picture coordinates
};

std::string ZoomablePageHtml(const ZoomablePage& page);

// Copies Leaflet's script, style sheet and images from the Debian package
// into `directory` (made if missing). False, after saying why, when a file
// is missing or cannot be written.
bool CopyLeaflet(const std::string& directory);
