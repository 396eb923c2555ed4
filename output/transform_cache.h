// Per-thread caches of transformed words for the writers, so a formula is
// evaluated once per distinct (position key, word) per thread. One cache
// object serves a whole run and is owned by the driver's run.
#pragma once

#include <cstdint>
#include <vector>

#include "input/transform.h"

class TransformCache {
public:
    // `transform` must outlive the cache.
    explicit TransformCache(const ColourTransform& transform);
    ~TransformCache();
    TransformCache(const TransformCache&) = delete;
    TransformCache& operator=(const TransformCache&) = delete;

    const ColourTransform& transform() const { return *transform_; }

    // Call once per picture, outside any parallel region, before Pixel:
    // empties the caches when the picture size differs from the previous
    // one and makes sure there is one cache per worker thread.
    void Prepare(unsigned width, unsigned height);

    // The transformed word of picture pixel (x, y) in output frame
    // `frameIndex`, through the calling thread's cache.
    uint32_t Pixel(uint32_t word, unsigned x, unsigned y, unsigned frameIndex);

    // Empties every thread's cache. Only needed when the formula itself
    // changes, which a normal run never does (tests set up several formulas).
    void Clear();

    // One thread's table; defined with the cache (transform_cache.cpp).
    struct ThreadCache;

private:
    const ColourTransform* transform_;
    std::vector<ThreadCache> caches_;
    unsigned width_ = 0, height_ = 0;
};
