// Arbitrary bytes as a video recording: the container's headers, the best
// video stream and its first few frames converted to pixel words, by one
// decoder and by several side by side (which are stopped part-way).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "decode/video_decoder.h"
#include "input/video_source.h"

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
    // Little room ahead, so that groups are also read as they are decoded.
    if (FILE* again = fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
        VideoSource source(again, 3, 1 << 16);
        Frame frame;
        for (int i = 0; i < 6 && source.Next(frame); ++i) {
        }
    }
    return 0;
}
