// --mask x,y,width,height[,colour...]: one rectangle, optionally keyed to a
// list of hexadecimal colours.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "driver/option_handlers.h"

namespace {

// Inserts into the sorted list unless already present.
void AddColour(std::vector<uint32_t>& colours, uint32_t colour) {
    auto at = std::lower_bound(colours.begin(), colours.end(), colour);
    if (at == colours.end() || *at != colour) colours.insert(at, colour);
}

}  // namespace

void HandleMaskOption(const std::string& arg, Settings& s) {
    Mask mask;
    int consumed = 0;
    if (std::sscanf(arg.c_str(), "%u,%u,%u,%u%n", &mask.x, &mask.y, &mask.width, &mask.height, &consumed) < 4) {
        // Without its four numbers the rectangle means nothing; it is not added.
        std::fprintf(stderr, "framefuse: Syntax error in '%s'\n", arg.c_str());
        return;
    }
    const char* p = arg.c_str() + consumed;
    for (;;) {
        if (*p == ',') ++p;
        if (*p == '\0') break;
        char* end = nullptr;
        const long colour = std::strtol(p, &end, 16);
        // A piece without any digit (",,", a stray letter) is no colour; taking
        // it as 0 would silently mask black pixels.
        if (end != p) AddColour(mask.colours, static_cast<uint32_t>(colour));
        if (end == p || (*end != ',' && *end != '\0')) {
            std::fprintf(stderr, "framefuse: Syntax error in '%s'\n", end);
            break;
        }
        p = end;
    }
    s.input.Masks.push_back(std::move(mask));
}
