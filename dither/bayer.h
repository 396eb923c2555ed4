// Bayer-type threshold matrices of any size, and the per-pixel threshold
// value that positional dithering takes a plan entry by: the position's
// matrix value, optionally combined with a time step so that the pattern of
// an animation changes from frame to frame.
#pragma once

#include <vector>

// w x h values, row-major, a permutation of 0 .. w*h-1 in which neighbouring
// positions are as far apart in value as the Bayer construction makes them.
// For non-powers of two the matrix of the next powers is built and its
// values are renumbered in order, leaving out those outside w x h.
std::vector<unsigned> MakeBayerMatrix(unsigned w, unsigned h);

// The spatial matrix and the time table of one save.
struct DitherMatrices {
    unsigned width = 1, height = 1;  // the spatial matrix X x Y
    unsigned time = 1;               // T; 1 = no temporal dithering
    bool timeIsMostSignificant = false;
    std::vector<unsigned> matrix{0};    // X*Y values
    std::vector<unsigned> temporal{0};  // T values

    // The number of distinct threshold values, X*Y*T.
    unsigned Range() const { return width * height * time; }

    // The threshold value of picture position (x, y) in frame f, below Range().
    unsigned ThresholdValue(unsigned x, unsigned y, unsigned f) const {
        unsigned v = matrix[(x % width) + width * (y % height)];
        if (time > 1) {
            // The x/3 and y/5 terms shift the temporal phase diagonally, so
            // that neighbouring pixels do not flicker in step. Wrapping of a
            // negative intermediate is intended.
            const unsigned p = (f + x + x / 3 - y - y / 5) % time;
            const unsigned t = temporal[p];
            v = timeIsMostSignificant ? v + width * height * t : v * time + t;
        }
        return v;
    }
    // ThresholdValue of positions (0, y) .. (count - 1, y) of frame f, into
    // out: without temporal dithering a walk along one matrix row.
    void ThresholdRow(unsigned y, unsigned f, unsigned count, unsigned* out) const {
        if (time > 1) {
            for (unsigned x = 0; x < count; ++x) out[x] = ThresholdValue(x, y, f);
            return;
        }
        const unsigned* row = matrix.data() + width * (y % height);
        for (unsigned x = 0, column = 0; x < count; ++x) {
            out[x] = row[column];
            if (++column == width) column = 0;
        }
    }
};

// Both tables for an X x Y matrix and T time steps.
DitherMatrices MakeDitherMatrices(unsigned width, unsigned height, unsigned time,
                                  bool timeIsMostSignificant);
