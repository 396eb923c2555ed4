// The canvas's rare-window features, kept per block for the whole run and
// re-extracted only for blocks that frames have written since the last look.
// It only reads the canvas, so other readers can follow the same blocks.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "align/features.h"

class Canvas;

class FeatureCache {
public:
    // A block's top-left canvas position, ordered by x, then y.
    struct Key {
        int x = 0, y = 0;
        friend bool operator<(const Key& a, const Key& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }
    };
    struct Entry {
        uint64_t stamp = 0;  // the block's write stamp when its features were extracted
        std::vector<Feature> features;
    };
    using Entries = std::map<Key, Entry>;

    // Brings the cache up to date with the canvas: every block whose write
    // stamp differs from its entry's (or that has no entry yet) is rendered
    // with the background method and its features (one per cellWidth x
    // cellHeight cell, the alignment's RefScale) replace the entry. A cell's
    // feature depends only on the pixels of its own windows, so of a block
    // seen before only the cells whose windows the canvas changed since are
    // rendered and extracted again.
    // Afterwards `out` holds the features of all blocks, block by block in
    // (row, column) order.
    void Refresh(const Canvas& canvas, unsigned cellWidth, unsigned cellHeight, std::vector<Feature>& out);

    const Entries& entries() const { return entries_; }

private:
    struct Scratch {
        std::vector<uint32_t> pixels;
        FeatureExtractor extractor;
        std::vector<Feature> cells;  // the features of the cells extracted again
    };
    Entries entries_;
    std::vector<Scratch> scratch_;  // one per thread, kept between calls
};
