// The values of --quantize, --mask, --forcealign and --padding: the first
// byte picks the option, the rest is its value. Masks that were accepted are
// then applied to a small frame, so rectangles far outside it are exercised.
#include <cstdint>

#include "driver/forcealign_syntax.h"
#include "driver/options.h"
#include "fuzz/fuzz_support.h"
#include "input/frame_buffer.h"
#include "input/masks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const char* const options[] = {"--quantize", "--mask", "--forcealign", "--padding"};
    const unsigned which = data[0] % 4;
    // The frame size for the masks comes from the same byte, so small and
    // one-pixel frames are both tried.
    const unsigned width = 1 + (data[0] >> 2) % 13, height = 1 + (data[0] >> 4) % 7;
    std::vector<std::string> args = {options[which], std::string(reinterpret_cast<const char*>(data + 1), size - 1)};
    if (args[1].find('\0') != std::string::npos) return 0;  // a C argument ends at the first NUL
    std::vector<char*> argv = fuzz::MakeArgv(args);
    Settings settings = ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data()).settings;
    if (which == 2) {
        ForceAlignRequest request;
        ParseForceAlign(args[1], request);
    }
    if (which == 1 && !settings.input.Masks.empty()) {
        MaskScratch scratch;
        for (MaskMethod method : {MaskMethod::Hole, MaskMethod::Delogo, MaskMethod::Pattern, MaskMethod::Blank}) {
            settings.input.MaskMethod = method;
            FrameBuffer frame;
            frame.Resize(static_cast<size_t>(width) * height);
            for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 0x01030507u) & 0x00FFFFFFu;
            ApplyMasks(settings.input, frame, width, height, scratch);
        }
    }
    return 0;
}
