// A zoomable map as a pyramid of 256x256 tiles, made from the rows of one
// picture as they come, top to bottom, so that the whole picture never has
// to be held: each level keeps only the one row of tiles it is filling.
//
// The deepest level shows one picture pixel per tile pixel: its tile (x, y)
// holds picture pixels x*256 ... x*256+255, y*256 ... y*256+255. Each level
// above halves the size, down to level 0, where the whole picture fits one
// tile. A pixel of a higher level is the most used colour of the 2x2 group
// below it (pixel art stays crisp, no colour appears that was not there);
// pixels that nothing covers do not vote, and a group of none is uncovered.
// Tiles without a covered pixel are not made at all.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class TilePyramid {
public:
    static constexpr unsigned TileSize = 256;

    // Receives each finished tile: its level, column and row, and its
    // 256x256 pixels row by row (uncovered pixels as `uncovered`; beyond the
    // picture's right and bottom edges too). False stops the pyramid: no
    // further tile is handed out.
    using TileSink = std::function<bool(unsigned level, unsigned column, unsigned row, const uint32_t* pixels)>;

    // `uncovered` is the word the rows use where nothing is known.
    TilePyramid(unsigned width, unsigned height, uint32_t uncovered, TileSink sink);

    // The deepest level's number (0 when the picture fits one tile).
    unsigned deepestLevel() const { return static_cast<unsigned>(levels_.size()) - 1; }
    // The number of levels a picture of this size gets.
    static unsigned LevelCount(unsigned width, unsigned height);

    // The next `count` rows of the picture, `width` words each (stride
    // `stride` words). Rows beyond the picture's height are ignored. False
    // once the sink has failed.
    bool AddRows(const uint32_t* rows, unsigned count, size_t stride);
    // Hands out the tiles of the last, partly filled rows of every level.
    // Call once, after the picture's last row. False when the sink failed.
    bool Finish();

    // The most used colour of a 2x2 group (a b / c d), uncovered pixels left
    // out; on a tie, the first of the tied colours in reading order.
    static uint32_t Vote(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t uncovered);

private:
    struct Level {
        unsigned width = 0, height = 0;  // in pixels at this level
        unsigned rowsFilled = 0;         // rows of the current tile row received
        unsigned tileRow = 0;            // which tile row is being filled
        std::vector<uint32_t> strip;     // TileSize rows of `width` words
        std::vector<uint32_t> pending;   // one row waiting for its partner row, for the level above
        bool hasPending = false;
        std::vector<uint32_t> up;        // the halved row this level hands to the level above
        unsigned rowsSeen = 0;           // rows received in all
    };

    bool AddRow(unsigned level, const uint32_t* row);
    bool FlushStrip(unsigned level);

    uint32_t uncovered_;
    TileSink sink_;
    std::vector<Level> levels_;  // index = level number
    std::vector<uint32_t> tile_;
    std::vector<uint32_t> halved_;
    bool failed_ = false;
};
