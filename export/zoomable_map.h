// The zoomable map of --zoomable: for every still method a pyramid of
// 256x256 tiles, DIR/METHOD/z/y/x.png, and DIR/index.html, which shows them
// with Leaflet. The tiles are made from strips of the canvas, one row of
// blocks at a time, and never from a picture of the whole map, so a map too
// large to be one picture in memory still gets one.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "export/method_exporter.h"
#include "export/output_plan.h"
#include "export/placed_frame.h"

class ZoomableMap {
public:
    // `frames` (where the frames went) must outlive the map.
    ZoomableMap(std::string directory, const std::vector<PlacedFrame>& frames);

    // Writes the pyramid of one still method, its pixels as the method's
    // picture file holds them; `exporter` has run.
    void AddMethod(const Canvas& canvas, const MethodOutput& output, MethodExporter& exporter);
    // Writes the page and its copy of Leaflet. Returns the files not written
    // (each reported).
    unsigned Finish(const Canvas& canvas);

private:
    struct Tile {
        unsigned level, column, row;
        std::vector<uint32_t> pixels;
    };
    struct Layer {
        std::string name;
        unsigned deepest;
    };

    // Encodes and writes the tiles handed out so far, on the team.
    void WriteTiles(const std::string& methodDirectory);
    // Makes the directory (and those it lies in) once.
    bool MakeDirectory(const std::string& path);

    std::string directory_;
    const std::vector<PlacedFrame>& frames_;
    std::vector<Layer> layers_;
    std::vector<Tile> pending_;
    std::set<std::string> made_;
    unsigned failures_ = 0;
};
