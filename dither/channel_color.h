// A colour given by its gamma-corrected float channels (0..1), as mixes,
// working colours and error-corrected colours are: the word is rounded from
// the channels, everything derived from a word (luma, L*a*b*) comes from that
// word, and the channels themselves stay the exact floats.
#pragma once

#include <cstdint>

#include "color/color_info.h"
#include "color/gamma.h"

struct Channels {
    float r = 0, g = 0, b = 0, a = 0;
};

inline Channels ChannelsOf(const ColorInfo& c) { return {c.r, c.g, c.b, c.a}; }

// The word of channels in 0..1: alpha on the 7-bit scale, colour channels
// back through the inverse gamma, each rounded to the nearest step.
inline uint32_t WordFromChannels(const Channels& c, double gamma) {
    auto byte = [&](float v) {
        const unsigned x = static_cast<unsigned>(ug(v, gamma) * 255.0 + 0.5);
        return x > 255u ? 255u : x;
    };
    unsigned alpha = static_cast<unsigned>(c.a * 127.0 + 0.5);
    if (alpha > 127u) alpha = 127u;
    return alpha << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

inline ColorInfo ColorFromChannels(const Channels& c, const ColorComparer& comparer) {
    ColorInfo info = MakeColorInfo(WordFromChannels(c, comparer.gamma), comparer);
    info.r = c.r;
    info.g = c.g;
    info.b = c.b;
    info.a = c.a;
    return info;
}
