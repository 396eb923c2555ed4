// Per-thread caches of transformed words for the writers, so a formula is
// evaluated once per distinct (position key, word) per thread.
#pragma once

#include <cstdint>

// Call once per picture, outside any parallel region, before TransformPixel:
// empties the caches when the picture size differs from the previous one and
// makes sure there is one cache per worker thread.
void PrepareTransformCaches(unsigned width, unsigned height);

// The transformed word of picture pixel (x, y) in output frame `frameIndex`,
// through the calling thread's cache.
uint32_t TransformPixel(uint32_t word, unsigned x, unsigned y, unsigned frameIndex);

// Empties every thread's cache. Only needed when the formula itself changes,
// which a normal run never does (tests set up several formulas).
void ClearTransformCaches();
