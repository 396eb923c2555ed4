/*
 * Cuts the canvas into tile files, one method at a time, and ends with the page that shows them.
 * AddMethod takes a strip of the canvas, has the exporter turn it into pixels and feeds those to a
 * TilePyramid, whose callback queues tiles in pending_; WriteTiles then encodes the queue and
 * empties it. Finish must come after the last AddMethod, because the page lists the layers
 * gathered until then. Failures are counted in failures_ and the work goes on.
 */
#include "export/zoomable_map.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/pixel_word.h"
#include "export/zoomable_page.h"
#include "output/atomic_file.h"
#include "output/image_writer.h"
#include "output/tile_pyramid.h"

ZoomableMap::ZoomableMap(std::string directory, const std::vector<PlacedFrame>& frames)
    : directory_(std::move(directory)), frames_(frames) {}

// Works from the outermost directory inwards by calling itself on the parent: "map/a/0" makes
// "map", then "map/a", then itself. Paths that worked are kept in made_, which spares a mkdir per
// tile; one that failed is not kept and is tried again at the next call.
bool ZoomableMap::MakeDirectory(const std::string& path) {
    if (made_.count(path)) return true;
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectory(path.substr(0, slash))) return false;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        return false;
    }
    made_.insert(path);
    return true;
}

void ZoomableMap::AddMethod(const Canvas& canvas, const MethodOutput& output, MethodExporter& exporter) {
    const Canvas::Bounds& b = canvas.bounds();
    const unsigned width = static_cast<unsigned>(b.xmax - b.xmin);
    const unsigned height = static_cast<unsigned>(b.ymax - b.ymin);
    // An empty canvas adds no layer, so Finish leaves out the page when this holds for every
    // method.
    if (canvas.frameCounter() == 0 || width == 0 || height == 0) return;
    const std::string methodDirectory = directory_ + "/" + output.name;
    if (!MakeDirectory(methodDirectory)) {
        ++failures_;
        return;
    }
    std::fprintf(stderr, "%s: zoomable map (%d,%d)-(%d,%d)\n", methodDirectory.c_str(), 0, 0, width, height);
    std::fflush(stderr);

    // The callback runs inside AddRows and Finish. It copies the pixels because the tile is
    // encoded only later, in WriteTiles.
    TilePyramid pyramid(width, height, NoPixel, [&](unsigned z, unsigned x, unsigned y, const uint32_t* pixels) {
        pending_.push_back(Tile{z, x, y, std::vector<uint32_t>(pixels, pixels + TilePyramid::TileSize * TilePyramid::TileSize)});
        return true;
    });
    layers_.push_back(Layer{output.name, pyramid.deepestLevel()});
    std::vector<uint32_t> words;
    // Strips end where the canvas's block rows do, so that each reads one
    // row of blocks.
    for (unsigned top = 0; top < height;) {
        const int y = b.ymin + static_cast<int>(top);
        // Were blocks 256 high, ymin -10 would wrap to an unsigned value with remainder 246,
        // giving a first strip of 10 rows and the next one starting at y 0. For negative y this
        // holds only while BlockSide is a power of two.
        const unsigned inBlock = static_cast<unsigned>(y) % BlockSide;
        const unsigned rows = std::min(BlockSide - inBlock, height - top);
        const std::vector<uint32_t> strip = canvas.GetPicture(output.method, 0, b.xmin, y, width, rows);
        words.resize(strip.size());
        exporter.MakeRows(strip.data(), top, rows, words.data());
        pyramid.AddRows(words.data(), rows, width);
        // Writing after each strip keeps the queue down to the tiles that strip completed.
        WriteTiles(methodDirectory);
        top += rows;
    }
    pyramid.Finish();
    WriteTiles(methodDirectory);
}

void ZoomableMap::WriteTiles(const std::string& methodDirectory) {
    std::vector<std::string> names(pending_.size());
    std::vector<char> ready(pending_.size(), 0);
    // Folders are made here, on one thread, because MakeDirectory changes made_, which the
    // parallel loop below must not do.
    for (size_t i = 0; i < pending_.size(); ++i) {
        const Tile& t = pending_[i];
        // The page asks for {z}/{y}/{x}.png, so the row is the folder and the column the file
        // name.
        const std::string folder =
            methodDirectory + "/" + std::to_string(t.level) + "/" + std::to_string(t.row);
        ready[i] = MakeDirectory(folder);
        names[i] = folder + "/" + std::to_string(t.column) + ".png";
    }
    const OutputSettings plain;  // tiles have no margins
    const int count = static_cast<int>(pending_.size());
    unsigned failed = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : failed) if (count > 1)
    for (int i = 0; i < count; ++i) {
        if (!ready[i]) {
            ++failed;
            continue;
        }
        const Tile& t = pending_[i];
        gdImagePtr image =
            MakeTrueColorImage(t.pixels.data(), 0, TilePyramid::TileSize, TilePyramid::TileSize, plain, nullptr);
        if (!WriteImageFile(image, FileFormat::Png, names[i])) ++failed;
    }
    failures_ += failed;
    pending_.clear();
}

unsigned ZoomableMap::Finish(const Canvas& canvas) {
    if (layers_.empty()) return failures_;
    const Canvas::Bounds& b = canvas.bounds();
    ZoomablePage page;
    page.width = static_cast<unsigned>(b.xmax - b.xmin);
    page.height = static_cast<unsigned>(b.ymax - b.ymin);
    for (const Layer& layer : layers_) page.layers.push_back({layer.name, layer.deepest});
    // Each frame is copied, then moved from canvas to picture coordinates: with xmin -100, x -30
    // becomes 70. The position its line printed stays as it was.
    for (PlacedFrame f : frames_) {
        f.x -= b.xmin;
        f.y -= b.ymin;
        page.frames.push_back(f);
    }
    // The directory must exist first, as CopyLeaflet makes just the last level of its path.
    // However many of Leaflet's files fail, this adds one to the count.
    if (!MakeDirectory(directory_) || !CopyLeaflet(directory_ + "/leaflet")) ++failures_;
    const std::string html = ZoomablePageHtml(page);
    if (!WriteFileAtomically(directory_ + "/index.html", html.data(), html.size())) ++failures_;
    else std::fprintf(stderr, "%s/index.html: zoomable map page\n", directory_.c_str());
    return failures_;
}
