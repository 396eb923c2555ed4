// Arbitrary bytes as a video recording: the container's headers, the best
// video stream and its first few frames converted to pixel words.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "decode/video_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    {
        VideoDecoder decoder;
        StreamDamage damage;
        std::vector<uint32_t> words;
        if (decoder.Open(file, damage)) {
            for (int frame = 0; frame < 4 && decoder.Advance(damage); ++frame) {
                words.resize(static_cast<size_t>(decoder.width()) * decoder.height());
                if (!decoder.CopyTo(words.data(), damage)) break;
                uint32_t sum = 0;
                for (uint32_t w : words) sum += w;
                volatile uint32_t keep = sum;
                (void)keep;
            }
        }
    }
    std::fclose(file);
    return 0;
}
