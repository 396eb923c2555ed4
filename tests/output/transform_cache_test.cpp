// The writers' per-thread caches of transformed words: results must be those
// of the formula for every position, frame and thread.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <string>

#include "core/settings.h"
#include "input/transform.h"
#include "output/transform_cache.h"

namespace {

class TransformCacheTest : public testing::Test {
protected:
    void Use(const std::string& red, const std::string& green = "g", const std::string& blue = "b") {
        TransformSettings settings;
        settings.TransformRed = red;
        settings.TransformGreen = green;
        settings.TransformBlue = blue;
        transform.Setup(settings);
        cache.Clear();  // results of an earlier formula are no longer valid
        ASSERT_TRUE(transform.Active()) << red << " " << green << " " << blue;
    }

    ColourTransform transform;
    TransformCache cache{transform};
};

TEST_F(TransformCacheTest, SameWordAtAnotherPositionOrFrameGetsItsOwnResult) {
    // Each formula uses a different set of variables, so the cache keys
    // differ; a key that left out a used variable would return the result
    // cached for another position. Two passes: misses, then hits.
    const char* formulas[][3] = {
        {"255-r", "g", "b"}, {"x*20", "g", "b"}, {"r", "y*30", "b"}, {"r", "g", "frameno*40"},
        {"x*20", "y*30", "b"}, {"x*20", "g", "frameno*40"}, {"x+y", "frameno", "x*y"},
    };
    const unsigned width = 5, height = 4;
    for (const auto& f : formulas) {
        Use(f[0], f[1], f[2]);
        cache.Prepare(width, height);
        for (int pass = 0; pass < 2; ++pass)
            for (unsigned frame = 0; frame < 3; ++frame)
                for (unsigned y = 0; y < height; ++y)
                    for (unsigned x = 0; x < width; ++x)
                        for (uint32_t word : {0x00102030u, 0x7F102030u, 0x00102031u})
                            ASSERT_EQ(cache.Pixel(word, x, y, frame), transform.Apply(word, frame, x, y))
                                << f[0] << "," << f[1] << "," << f[2] << " at " << x << "," << y << " frame "
                                << frame << " pass " << pass;
    }
}

TEST_F(TransformCacheTest, AnotherPictureSizeStartsAfresh) {
    // Key = x + width * y: (0,1) at width 4 and (0,2) at width 2 share key 4.
    Use("x+10*y");
    cache.Prepare(4, 4);
    EXPECT_EQ(cache.Pixel(0, 0, 1, 0), 0x000A0000u);
    cache.Prepare(2, 4);
    EXPECT_EQ(cache.Pixel(0, 0, 2, 0), 0x00140000u);
    cache.Prepare(2, 4);  // same size: still right
    EXPECT_EQ(cache.Pixel(0, 0, 2, 0), 0x00140000u);
    EXPECT_EQ(cache.Pixel(0, 1, 1, 0), 0x000B0000u);
}

TEST_F(TransformCacheTest, EveryThreadGetsTheFormulasResults) {
    // More threads than prepared caches as well: those evaluate uncached.
    struct Case {
        const char* red;
        int extraThreads;
    };
    const Case cases[] = {{"255-r", 0}, {"(r+x)%256", 0}, {"(r+x+y)%256", 3}};
    const unsigned width = 97, height = 61;
    for (const Case& c : cases) {
        Use(c.red, "(g+frameno)%256");
        for (unsigned frame = 0; frame < 2; ++frame) {
            cache.Prepare(width, height);
            long mismatches = 0;
#pragma omp parallel for num_threads(omp_get_max_threads() + c.extraThreads) schedule(static) reduction(+ : mismatches)
            for (int y = 0; y < int(height); ++y)
                for (unsigned x = 0; x < width; ++x) {
                    const uint32_t word = (x * 7u + unsigned(y) * 13u) % 5u * 0x00203040u;  // few colours
                    if (cache.Pixel(word, x, unsigned(y), frame) != transform.Apply(word, frame, x, unsigned(y)))
                        ++mismatches;
                }
            EXPECT_EQ(mismatches, 0) << c.red << " frame " << frame;
        }
    }
}

}  // namespace
