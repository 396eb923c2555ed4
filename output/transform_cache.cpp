#include "output/transform_cache.h"

#include "input/transform.h"

// Placeholder until the cached evaluation lands.
void PrepareTransformCaches(unsigned, unsigned) {}
uint32_t TransformPixel(uint32_t word, unsigned x, unsigned y, unsigned frameIndex) {
    return TransformWord(word, frameIndex, x, y);
}
