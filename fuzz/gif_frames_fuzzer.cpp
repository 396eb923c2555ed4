// Arbitrary bytes as an animated GIF: every frame composited on the screen,
// up to the end or the damage.
#include <cstdint>
#include <cstdio>

#include "decode/gif_animation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    GifAnimation animation;
    StreamDamage damage;
    if (animation.Open(file, damage)) {
        // Reading every word of every screen lets the sanitizers see any
        // word left unwritten or written outside it.
        uint32_t sum = 0;
        for (int frame = 0; frame < 1000 && animation.Advance(damage); ++frame) {
            const size_t words = static_cast<size_t>(animation.width()) * animation.height();
            for (size_t i = 0; i < words; ++i) sum += animation.screen()[i];
        }
        volatile uint32_t keep = sum;
        (void)keep;
    }
    std::fclose(file);
    return 0;
}
