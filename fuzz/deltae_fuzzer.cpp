// The --deltae formula text: the first byte picks the gamma, the rest is the
// formula, compiled and evaluated on a few pairs of colours.
#include <cstdint>
#include <string>

#include "color/color_info.h"
#include "color/delta_e.h"
#include "color/delta_e_formula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const double gammas[] = {1.0, 2.2, 0.5, 0.0};
    const double gamma = gammas[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (text.find('\0') != std::string::npos) return 0;  // a C argument ends at the first NUL
    DeltaEFormula formula;
    if (!formula.Compile(text, gamma)) return 0;
    ColorComparer comparer;
    comparer.method = DeltaEMethod::Formula;
    comparer.gamma = gamma;
    comparer.formula = &formula;
    static const uint32_t words[] = {0x000000, 0xFFFFFF, 0x7F123456, 0x00808080};
    for (uint32_t a : words)
        for (uint32_t b : words) {
            volatile double d = ColorCompare(MakeColorInfo(a, comparer), MakeColorInfo(b, comparer), comparer);
            (void)d;
        }
    return 0;
}
