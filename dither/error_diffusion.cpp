// The published kernels: Floyd and Steinberg (1976); Jarvis, Judice and
// Ninke (1976); Stucki (1981); Burkes (1988); Frankie Sierra's three
// kernels (1989-1990: Sierra-3, the two-row Sierra-2 and the small
// "filter lite" Sierra-2-4A); Stevenson and Arce (1985), whose kernel uses
// every other column; and Bill Atkinson's, which passes on only 6/8 of the
// error so that flat areas settle on fewer mixed pixels.
#include "dither/error_diffusion.h"

namespace {

// In number order: 1 Floyd-Steinberg, 2 Jarvis-Judice-Ninke, 3 Stucki,
// 4 Burkes, 5 Sierra-3, 6 Sierra-2, 7 Sierra-2-4A, 8 Stevenson-Arce,
// 9 Atkinson.
const ErrorKernel kKernels[] = {
    {16, 4, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
    {48, 12,
     {{1, 0, 7}, {2, 0, 5},
      {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
      {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}},
    {42, 12,
     {{1, 0, 8}, {2, 0, 4},
      {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
      {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}},
    {32, 7,
     {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
    {32, 10,
     {{1, 0, 5}, {2, 0, 3},
      {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
      {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}},
    {16, 7,
     {{1, 0, 4}, {2, 0, 3}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 3}, {1, 1, 2}, {2, 1, 1}}},
    {4, 3, {{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}}},
    {200, 12,
     {{2, 0, 32},
      {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
      {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},
      {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}},
    {8, 6, {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}},
};

constexpr size_t kKernelCount = sizeof kKernels / sizeof kKernels[0];

}  // namespace

const ErrorKernel* ErrorKernelFor(int method) {
    if (method < 1 || static_cast<size_t>(method) > kKernelCount) return nullptr;
    return &kKernels[method - 1];
}

const ErrorKernel* ErrorKernels(size_t* count) {
    *count = kKernelCount;
    return kKernels;
}

ErrorBuffer::ErrorBuffer(unsigned width)
    : stride_(static_cast<size_t>(width) + 2 * kMargin), cells_(4 * stride_) {}

void ErrorBuffer::Spread(const ErrorKernel& kernel, unsigned x, unsigned y, const ChannelError& e) {
    const float divisor = static_cast<float>(kernel.divisor);
    for (int i = 0; i < kernel.cellCount; ++i) {
        const ErrorKernelCell& k = kernel.cells[i];
        const float w = static_cast<float>(k.weight) / divisor;
        ChannelError& cell = Cell(static_cast<int>(x) + k.dx, y + static_cast<unsigned>(k.dy));
        cell.r -= e.r * w;
        cell.g -= e.g * w;
        cell.b -= e.b * w;
        cell.a -= e.a * w;
    }
}
