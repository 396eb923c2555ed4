/*
 * Turns picture rows arriving top to bottom into map tiles for every zoom level, handing each tile
 * to the sink as soon as its strip of rows is complete. Every row enters at the deepest level;
 * AddRow stores it, flushes a full strip and passes each pair of rows, halved by Vote, to the
 * level above by recursion. A refusal by the sink sets failed_, which is never reset and stops all
 * further work.
 */
#include "output/tile_pyramid.h"

#include <algorithm>
#include <cstring>
#include <utility>

unsigned TilePyramid::LevelCount(unsigned width, unsigned height) {
    unsigned levels = 1;
    // A longer side of 1000 gives 3 levels: 256 and 512 are too small, 1024 is enough.
    for (unsigned long size = TileSize; size < std::max(width, height); size *= 2) ++levels;
    return levels;
}

TilePyramid::TilePyramid(unsigned width, unsigned height, uint32_t uncovered, TileSink sink)
    : uncovered_(uncovered), sink_(std::move(sink)), levels_(LevelCount(width, height)),
      tile_(TileSize * TileSize) {
    // Runs from the deepest level up, since each size derives from the one below, rounded up:
    // 1000, 500, 250. Level 0 passes nothing on and needs no row buffers.
    for (size_t z = levels_.size(); z-- > 0;) {
        Level& level = levels_[z];
        level.width = z + 1 == levels_.size() ? width : (levels_[z + 1].width + 1) / 2;
        level.height = z + 1 == levels_.size() ? height : (levels_[z + 1].height + 1) / 2;
        level.strip.assign(static_cast<size_t>(TileSize) * level.width, uncovered);
        if (z > 0) {
            level.pending.resize(level.width);
            level.up.resize((level.width + 1) / 2);
        }
    }
}

uint32_t TilePyramid::Vote(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t uncovered) {
    const uint32_t group[4] = {a, b, c, d};
    uint32_t best = uncovered;
    int bestCount = 0;
    for (int i = 0; i < 4; ++i) {
        if (group[i] == uncovered) continue;
        int count = 0;
        for (int j = 0; j < 4; ++j) count += group[j] == group[i];
        // Strictly greater, so a tie keeps the earlier colour: a b / b a gives a.
        if (count > bestCount) {
            best = group[i];
            bestCount = count;
        }
    }
    return best;
}

bool TilePyramid::AddRows(const uint32_t* rows, unsigned count, size_t stride) {
    Level& deepest = levels_.back();
    for (unsigned r = 0; r < count && deepest.rowsSeen < deepest.height && !failed_; ++r)
        AddRow(deepestLevel(), rows + r * stride);
    return !failed_;
}

// Missing rows are fed in as uncovered ones, because a partly filled strip is flushed only when
// its level reaches its full height. After a complete picture there is nothing left to do.
bool TilePyramid::Finish() {
    Level& deepest = levels_.back();
    const std::vector<uint32_t> empty(deepest.width, uncovered_);
    while (deepest.rowsSeen < deepest.height && !failed_) AddRow(deepestLevel(), empty.data());
    return !failed_;
}

bool TilePyramid::AddRow(unsigned z, const uint32_t* row) {
    Level& level = levels_[z];
    std::memcpy(&level.strip[static_cast<size_t>(level.rowsFilled) * level.width], row,
                level.width * sizeof(uint32_t));
    ++level.rowsFilled;
    ++level.rowsSeen;
    const bool last = level.rowsSeen == level.height;
    // Must come before the next row arrives, as the strip has room for only TileSize rows.
    if ((level.rowsFilled == TileSize || last) && !FlushStrip(z)) return false;
    if (z == 0) return true;

    // Rows go up in pairs; an odd last row pairs with an uncovered one.
    if (!level.hasPending && !last) {
        std::memcpy(level.pending.data(), row, level.width * sizeof(uint32_t));
        level.hasPending = true;
        return true;
    }
    const uint32_t* top = level.hasPending ? level.pending.data() : row;
    const uint32_t* bottom = level.hasPending ? row : nullptr;
    level.hasPending = false;
    std::vector<uint32_t>& halved = level.up;
    for (unsigned x = 0; x < halved.size(); ++x) {
        const unsigned left = 2 * x, right = 2 * x + 1;
        const bool hasRight = right < level.width;
        halved[x] = Vote(top[left], hasRight ? top[right] : uncovered_, bottom ? bottom[left] : uncovered_,
                         bottom && hasRight ? bottom[right] : uncovered_, uncovered_);
    }
    // The row passed on lives in this level's own buffer, so the recursion can fill the buffers
    // above without overwriting it.
    return AddRow(z - 1, halved.data());
}

bool TilePyramid::FlushStrip(unsigned z) {
    Level& level = levels_[z];
    const unsigned columns = (level.width + TileSize - 1) / TileSize;
    for (unsigned column = 0; column < columns && !failed_; ++column) {
        const unsigned x0 = column * TileSize, w = std::min(TileSize, level.width - x0);
        bool covered = false;
        // One buffer serves all tiles, so leftovers of the previous tile are wiped here, and the
        // sink's pixels hold only during its call.
        std::fill(tile_.begin(), tile_.end(), uncovered_);
        for (unsigned y = 0; y < level.rowsFilled; ++y) {
            const uint32_t* from = &level.strip[static_cast<size_t>(y) * level.width + x0];
            uint32_t* to = &tile_[static_cast<size_t>(y) * TileSize];
            for (unsigned x = 0; x < w; ++x) {
                to[x] = from[x];
                covered |= from[x] != uncovered_;
            }
        }
        if (covered && !sink_(z, column, level.tileRow, tile_.data())) failed_ = true;
    }
    ++level.tileRow;
    level.rowsFilled = 0;
    return !failed_;
}
