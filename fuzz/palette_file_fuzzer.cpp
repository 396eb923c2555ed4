// Arbitrary bytes as a --quantize palette file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decode/image_decode.h"
#include "palette/fixed_palettes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader takes a file name, so the bytes go to a file of this process.
    // gd's messages about each refused file would only slow the run down.
    static const bool quiet = (SilenceImageReaders(), true);
    (void)quiet;
    static const std::string path = "palette-fuzz-" + std::to_string(getpid()) + ".bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::vector<uint32_t> colours;
    int status = 0;
    LoadPaletteFile(path, &colours, &status, false);
    std::remove(path.c_str());
    return 0;
}
