// The --transform formula texts: the common text and the red, green and blue
// formulas separated by NUL, compiled and evaluated on a few words.
#include <cstdint>

#include "core/settings.h"
#include "fuzz/fuzz_support.h"
#include "input/transform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> texts = fuzz::SplitAtNul(data, size, 4);
    texts.resize(4);
    TransformSettings settings;
    settings.TransformFormula = texts[0];
    if (!texts[1].empty()) settings.TransformRed = texts[1];
    if (!texts[2].empty()) settings.TransformGreen = texts[2];
    if (!texts[3].empty()) settings.TransformBlue = texts[3];
    ColourTransform transform;
    transform.Setup(settings);
    if (transform.Active()) {
        static const uint32_t words[] = {0, 0xFFFFFF, 0x123456, 0x7E808080};
        for (uint32_t w : words) {
            volatile uint32_t result = transform.Apply(w, 3, 5, 7);
            (void)result;
        }
    }
    return 0;
}
