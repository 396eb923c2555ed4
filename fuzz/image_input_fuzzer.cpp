// Arbitrary bytes as an input file: through the decoders into the frame buffer.
#include <cstdint>
#include <cstdio>

#include "input/frame_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;  // fmemopen refuses an empty buffer; the e2e tests cover empty files
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    GdImage image = DecodeImage(file);
    std::fclose(file);
    if (!image) return 0;
    FrameBuffer frame;
    const FrameSize frameSize = LoadFrame(*image, frame);
    // Every word must have been written from the image: reading them all lets
    // the sanitizers see any word left outside the image.
    uint32_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(frameSize.width) * frameSize.height; ++i) sum += frame[i];
    volatile uint32_t keep = sum;
    (void)keep;
    return 0;
}
