#include <gtest/gtest.h>

#include <cmath>

#include "dither/error_diffusion.h"

namespace {

TEST(ErrorKernels, WeightsAndReach) {
    const int cellCounts[] = {4, 12, 12, 7, 10, 7, 3, 12, 6};
    for (size_t i = 0; i < 9; ++i) {
        const ErrorDiffusion choice = static_cast<ErrorDiffusion>(i + 1);
        ASSERT_NE(ErrorKernelFor(choice), nullptr) << "kernel " << i + 1;
        const ErrorKernel& k = *ErrorKernelFor(choice);
        EXPECT_EQ(k.cellCount, cellCounts[i]) << "kernel " << i + 1;
        int sum = 0;
        for (int c = 0; c < k.cellCount; ++c) {
            const ErrorKernelCell& cell = k.cells[c];
            sum += cell.weight;
            // Only pixels not yet written, and within the buffer's reach.
            EXPECT_TRUE(cell.dy > 0 || cell.dx > 0) << "kernel " << i + 1;
            EXPECT_LE(cell.dy, 3);
            EXPECT_LE(std::abs(cell.dx), ErrorBuffer::kMargin);
        }
        // Atkinson (9) passes on 6/8; every other kernel all of the error.
        EXPECT_EQ(sum, i == 8 ? 6 : k.divisor) << "kernel " << i + 1;
    }
    EXPECT_EQ(ErrorKernelFor(ErrorDiffusion::None), nullptr);
}

TEST(ErrorBuffer, SpreadsFloydSteinbergAndClearsOnRead) {
    const ErrorKernel& fs = *ErrorKernelFor(ErrorDiffusion::FloydSteinberg);
    ErrorBuffer buffer(5);
    buffer.Spread(fs, 2, 0, {0.16f, -0.32f, 0.0f, 1.0f});
    // The neighbour receives -e * n/16.
    const ChannelError right = buffer.Take(3, 0);
    EXPECT_FLOAT_EQ(right.r, -0.16f * 7 / 16);
    EXPECT_FLOAT_EQ(right.g, 0.32f * 7 / 16);
    EXPECT_FLOAT_EQ(right.a, -7.0f / 16);
    EXPECT_FLOAT_EQ(buffer.Take(1, 1).a, -3.0f / 16);
    EXPECT_FLOAT_EQ(buffer.Take(2, 1).a, -5.0f / 16);
    EXPECT_FLOAT_EQ(buffer.Take(3, 1).a, -1.0f / 16);
    // Read cells are clear, and so is everything that received nothing.
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 5; ++x) EXPECT_EQ(buffer.Take(x, y).a, 0.0f) << x << "," << y;

    // Rows are reused every four: error for row 5 lands in row 1's cells.
    buffer.Spread(fs, 0, 4, {0, 0, 0, 1.0f});
    EXPECT_FLOAT_EQ(buffer.Take(0, 5).a, -5.0f / 16);
}

TEST(ErrorBuffer, SharesBesideThePictureAreLost) {
    // Floyd-Steinberg from the last column keeps only 3/16 + 5/16 inside.
    const ErrorKernel& fs = *ErrorKernelFor(ErrorDiffusion::FloydSteinberg);
    ErrorBuffer buffer(4);
    buffer.Spread(fs, 3, 0, {0, 0, 0, 1.0f});
    float inside = 0;
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 4; ++x) inside += buffer.Take(x, y).a;
    EXPECT_FLOAT_EQ(inside, -8.0f / 16);

    // Stevenson-Arce, the widest kernel, from both edges of a one-column
    // picture: the margins hold all of it without touching other rows' cells.
    const ErrorKernel& sa = *ErrorKernelFor(ErrorDiffusion::StevensonArce);
    ErrorBuffer narrow(1);
    narrow.Spread(sa, 0, 0, {0, 0, 0, 1.0f});
    float column = 0;
    for (unsigned y = 0; y < 4; ++y) column += narrow.Take(0, y).a;
    EXPECT_FLOAT_EQ(column, -26.0f / 200);
}

}  // namespace
