// Error-diffusion kernels and the rolling buffer of diffused error.
//
// A kernel spreads the difference between the colour a pixel wanted and the
// palette colour it received onto pixels not yet written (to the right in
// the same row, and in up to three rows below). The buffer keeps only the
// four rows a kernel can reach, so its size does not depend on the height.
#pragma once

#include <cstddef>
#include <vector>

#include "core/choice_table.h"
#include "core/dither_method.h"

// Four channel values in the units of the gamma-corrected colour channels
// (0..1): red, green, blue, alpha.
struct ChannelError {
    float r = 0, g = 0, b = 0, a = 0;
};

struct ErrorKernelCell {
    int dx, dy;  // column offset (-3..3), row offset (0..3; 0 = to the right only)
    int weight;  // numerator over the kernel's divisor
};

struct ErrorKernel {
    int divisor;
    int cellCount;
    ErrorKernelCell cells[12];
};

// One error-diffusion choice of --dithmethod as the manual lists it: full
// name, the short names the help suggests, whether it suits animation, and
// its kernel (no cells for None). A word names a kernel by the letters it
// contains (dither/dither_words.h), so the rows carry no spellings.
struct ErrorDiffusionRow : NamedChoice<ErrorDiffusion> {
    const char* shortNames;
    const char* animation;
    ErrorKernel kernel;
};

// In value order; None has no manual row (empty short names).
extern const ErrorDiffusionRow ErrorDiffusionTable[ErrorDiffusionCount];

// The kernel of a choice, or null for None.
const ErrorKernel* ErrorKernelFor(ErrorDiffusion choice);

class ErrorBuffer {
public:
    // Cells for picture columns 0..width-1 plus a margin that the widest
    // kernel cannot step past; all zero.
    explicit ErrorBuffer(unsigned width);

    // The error diffused into (x, y) so far; the cell is cleared by reading,
    // which leaves its row clean for row y + 4.
    ChannelError Take(unsigned x, unsigned y) {
        ChannelError& cell = Cell(static_cast<int>(x), y);
        const ChannelError e = cell;
        cell = ChannelError{};
        return e;
    }

    // Spreads e = (chosen colour - wanted colour) from (x, y): each reached
    // cell receives -e times its weight. Shares that fall beside the picture
    // land in the margin and are lost.
    void Spread(const ErrorKernel& kernel, unsigned x, unsigned y, const ChannelError& e);

    static constexpr int kMargin = 4;  // columns beside the picture on each side

private:
    ChannelError& Cell(int x, unsigned y) {
        return cells_[(y % 4) * stride_ + static_cast<size_t>(x + kMargin)];
    }

    size_t stride_;
    std::vector<ChannelError> cells_;
};
