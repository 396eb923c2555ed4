// The published kernels: Floyd and Steinberg (1976); Jarvis, Judice and
// Ninke (1976); Stucki (1981); Burkes (1988); Frankie Sierra's three
// kernels (1989-1990: Sierra-3, the two-row Sierra-2 and the small
// "filter lite" Sierra-2-4A); Stevenson and Arce (1985), whose kernel uses
// every other column; and Bill Atkinson's, which passes on only 6/8 of the
// error so that flat areas settle on fewer mixed pixels.
#include "dither/error_diffusion.h"

// The weights of a kernel sum to its divisor, as 7 + 3 + 5 + 1 = 16 for Floyd-Steinberg, so the
// whole error is passed on; Atkinson's six ones over 8 are the exception. A cell with dy 0 needs a
// positive dx, or its share would go to a pixel already written, and dy may not exceed 3, as row y
// + 4 shares storage with row y.
constexpr ErrorDiffusionRow ErrorDiffusionTable[ErrorDiffusionCount] = {
    {{ErrorDiffusion::None, "None", {}, {}}, "", "", {0, 0, {}}},
    {{ErrorDiffusion::FloydSteinberg, "Floyd-Steinberg", {}, {}}, "fs / floyd", "No (diffuses +4 pixels)",
     {16, 4, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}}},
    {{ErrorDiffusion::JarvisJudiceNinke, "Jarvis-Judice-Ninke", {}, {}}, "jjn", "No (diffuses +12 pixels)",
     {48, 12,
      {{1, 0, 7}, {2, 0, 5},
       {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
       {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}}},
    {{ErrorDiffusion::Stucki, "Stucki", {}, {}}, "s", "No (diffuses +12 pixels)",
     {42, 12,
      {{1, 0, 8}, {2, 0, 4},
       {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
       {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}}},
    {{ErrorDiffusion::Burkes, "Burkes", {}, {}}, "b", "No (diffuses +7 pixels)",
     {32, 7, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}}},
    {{ErrorDiffusion::Sierra3, "Sierra-3", {}, {}}, "s3", "No (diffuses +10 pixels)",
     {32, 10,
      {{1, 0, 5}, {2, 0, 3},
       {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
       {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}}},
    {{ErrorDiffusion::Sierra2, "Sierra-2", {}, {}}, "s2", "No (diffuses +7 pixels)",
     {16, 7, {{1, 0, 4}, {2, 0, 3}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 3}, {1, 1, 2}, {2, 1, 1}}}},
    {{ErrorDiffusion::Sierra2_4A, "Sierra-2-4A", {}, {}}, "s24a", "No (diffuses +3 pixels)",
     {4, 3, {{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}}}},
    {{ErrorDiffusion::StevensonArce, "Stevenson-Arce", {}, {}}, "sa", "No (diffuses +12 pixels)",
     {200, 12,
      {{2, 0, 32},
       {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
       {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},
       {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}}},
    {{ErrorDiffusion::Atkinson, "Atkinson", {}, {}}, "a", "No (diffuses +6 pixels, though only 75%)",
     {8, 6, {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}}},
};
static_assert(ListsEachValueOnce(ErrorDiffusionTable, 0, ErrorDiffusionCount), "one row per ErrorDiffusion");

const ErrorKernel* ErrorKernelFor(ErrorDiffusion choice) {
    const ErrorKernel& kernel = ChoiceRow(ErrorDiffusionTable, choice).kernel;
    // None is told by its empty kernel, not by its value, so a row added without cells would give
    // null too.
    return kernel.cellCount > 0 ? &kernel : nullptr;
}

// A width of 10 gives a stride of 18 and 72 cells. The stride must stay declared before the cells,
// because their number is computed from it.
ErrorBuffer::ErrorBuffer(unsigned width)
    : stride_(static_cast<size_t>(width) + 2 * kMargin), cells_(4 * stride_) {}

// Rows must be worked from the top down, with every pixel taken: row y + 3 reuses the storage of
// row y - 1, and an error left unread there would leak into it.
void ErrorBuffer::Spread(const ErrorKernel& kernel, unsigned x, unsigned y, const ChannelError& e) {
    const float divisor = static_cast<float>(kernel.divisor);
    for (int i = 0; i < kernel.cellCount; ++i) {
        const ErrorKernelCell& k = kernel.cells[i];
        const float w = static_cast<float>(k.weight) / divisor;
        // At x = 0 a dx of -3 gives column -3, which the margin of 4 turns into index 1 of the
        // row.
        ChannelError& cell = Cell(static_cast<int>(x) + k.dx, y + static_cast<unsigned>(k.dy));
        // With e.r = 0.16 and a weight of 7/16, the neighbour's red drops by 0.07.
        cell.r -= e.r * w;
        cell.g -= e.g * w;
        cell.b -= e.b * w;
        cell.a -= e.a * w;
    }
}
