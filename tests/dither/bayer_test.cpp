#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "dither/bayer.h"

namespace {

TEST(BayerMatrix, KnownMatrices) {
    struct Case {
        unsigned w, h;
        std::vector<unsigned> rows;
    };
    const Case cases[] = {
        {1, 1, {0}},
        {2, 2, {0, 3, 2, 1}},
        {4, 4, {0, 12, 3, 15, 8, 4, 11, 7, 2, 14, 1, 13, 10, 6, 9, 5}},
        {4, 2, {0, 4, 2, 6, 3, 7, 1, 5}},
        {3, 3, {0, 7, 3, 5, 4, 6, 2, 8, 1}},
        {1, 4, {0, 2, 1, 3}},
        {1, 3, {0, 2, 1}},
        {4, 1, {0, 2, 1, 3}},
        {1, 8, {0, 4, 2, 6, 1, 5, 3, 7}},  // bit-reversal order
    };
    for (const Case& c : cases) EXPECT_EQ(MakeBayerMatrix(c.w, c.h), c.rows) << c.w << "x" << c.h;

    const std::vector<unsigned> m8 = MakeBayerMatrix(8, 8);
    const std::vector<unsigned> firstRows(m8.begin(), m8.begin() + 16);
    EXPECT_EQ(firstRows, (std::vector<unsigned>{0, 48, 12, 60, 3, 51, 15, 63, 32, 16, 44, 28, 35, 19, 47, 31}));
}

TEST(BayerMatrix, EverySizeIsAPermutation) {
    // Including odd and very uneven sizes, which go through the renumbering
    // and through both interleaving orders.
    const unsigned sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 5}, {5, 3}, {7, 2}, {2, 7}, {16, 3},
                                 {3, 16}, {8, 8}, {6, 10}, {1, 64}, {100, 1}, {257, 255}, {65536, 1}};
    for (const auto& s : sizes) {
        std::vector<unsigned> m = MakeBayerMatrix(s[0], s[1]);
        ASSERT_EQ(m.size(), static_cast<size_t>(s[0]) * s[1]);
        std::sort(m.begin(), m.end());
        std::vector<unsigned> expected(m.size());
        std::iota(expected.begin(), expected.end(), 0u);
        EXPECT_EQ(m, expected) << s[0] << "x" << s[1];
    }
}

TEST(BayerMatrix, ThresholdValueWithTimeInEitherBitOrder) {
    // 2x2x2: pixel (0,0) reads matrix value 0 in both frames; the time step
    // is the low part by default (v*T + t) and the high part with a negative
    // time length (v + X*Y*t).
    const DitherMatrices low = MakeDitherMatrices(2, 2, 2, false);
    const DitherMatrices high = MakeDitherMatrices(2, 2, 2, true);
    EXPECT_EQ(low.Range(), 8u);
    EXPECT_EQ(low.ThresholdValue(0, 0, 0), 0u);
    EXPECT_EQ(low.ThresholdValue(0, 0, 1), 1u);
    EXPECT_EQ(high.ThresholdValue(0, 0, 0), 0u);
    EXPECT_EQ(high.ThresholdValue(0, 0, 1), 4u);
    // (1,0): matrix 3; phase p = (f + 1) mod 2.
    EXPECT_EQ(low.ThresholdValue(1, 0, 0), 3u * 2 + 1);
    EXPECT_EQ(high.ThresholdValue(1, 0, 0), 3u + 4);
    // Above the diagonal the phase term goes negative and wraps: (0,1) in
    // frame 0 has p = (0 - 1) mod 2^32 mod 2 = 1.
    EXPECT_EQ(low.ThresholdValue(0, 1, 0), 2u * 2 + 1);

    // The phase is unsigned arithmetic: with a time length that does not
    // divide 2^32, the frames where the phase term wraps repeat a step. At
    // (0,1), T = 3: frame 0 gives (2^32 - 1) mod 3 = 0 and frame 1 gives 0.
    const DitherMatrices three = MakeDitherMatrices(1, 2, 3, false);
    EXPECT_EQ(three.ThresholdValue(0, 1, 0), three.ThresholdValue(0, 1, 1));

    // Over a whole period every position takes every value of its own time
    // slot once, and all values stay below the range.
    for (bool msb : {false, true}) {
        const DitherMatrices m = MakeDitherMatrices(4, 2, 4, msb);
        for (unsigned y = 0; y < 7; ++y)
            for (unsigned x = 0; x < 9; ++x) {
                std::vector<unsigned> seen;
                for (unsigned f = 0; f < 4; ++f) {
                    const unsigned v = m.ThresholdValue(x, y, f);
                    EXPECT_LT(v, m.Range());
                    seen.push_back(msb ? v / 8 : v % 4);
                    // The spatial part is the matrix value in either order.
                    EXPECT_EQ(msb ? v % 8 : v / 4, m.matrix[(x % 4) + 4 * (y % 2)]);
                }
                std::sort(seen.begin(), seen.end());
                EXPECT_EQ(seen, (std::vector<unsigned>{0, 1, 2, 3})) << x << "," << y << " msb " << msb;
            }
    }

    // Without time the value is the matrix value, tiled.
    const DitherMatrices plain = MakeDitherMatrices(3, 3, 1, false);
    EXPECT_EQ(plain.ThresholdValue(4, 5, 17), plain.matrix[1 + 3 * 2]);
}

}  // namespace

// A row read at once holds what each position reads alone, for matrices
// narrower and wider than the row, of any size, with and without time steps.
TEST(BayerMatrix, ThresholdRowReadsAsEachPosition) {
    struct Case {
        unsigned width, height, time;
        bool msb;
    };
    const Case cases[] = {{1, 1, 1, false}, {2, 2, 1, false}, {8, 8, 1, false}, {3, 5, 1, false},
                          {16, 2, 1, false}, {4, 4, 3, false}, {5, 3, 4, true}};
    for (const Case& c : cases) {
        const DitherMatrices m = MakeDitherMatrices(c.width, c.height, c.time, c.msb);
        for (unsigned count : {1u, 7u, 21u})
            for (unsigned y : {0u, 1u, 6u, 13u})
                for (unsigned f : {0u, 2u}) {
                    std::vector<unsigned> row(count + 1, 12345u);
                    m.ThresholdRow(y, f, count, row.data());
                    for (unsigned x = 0; x < count; ++x)
                        ASSERT_EQ(row[x], m.ThresholdValue(x, y, f))
                            << c.width << "x" << c.height << "x" << c.time << " at " << x << "," << y << " frame " << f;
                    EXPECT_EQ(row[count], 12345u);  // nothing past the row
                }
    }
}
