// Where a frame of the run went, kept for output that shows the frames over
// the map (the zoomable map's layer of frame positions).
#pragma once

struct PlacedFrame {
    unsigned number = 0;        // as in its position line
    int x = 0, y = 0;           // its top-left corner on the canvas
    unsigned width = 0, height = 0;
    int lineX = 0, lineY = 0;   // the position its line printed
};
