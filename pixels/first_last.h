// FirstPixel and LastPixel: the first and the last colour put into a pixel,
// in the order of the Set calls (frame numbers play no part).
#pragma once

#include <cstdint>

#include "core/pixel_method.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "pixels/entry_pool.h"

struct FirstPixel {
    using Entry = NoEntry;
    static constexpr unsigned Provided = MethodBit(PixelMethod::First);
    static constexpr uint16_t Size = 4;
    static constexpr uint16_t DynamicSize = 0;
    static constexpr int StrayRank = 0;  // see And: who answers methods nobody provides
    static const char* TypeName() { return "First"; }

    uint32_t colour = NoPixel;

    template <class Pool>
    void Set(uint32_t c, unsigned, Pool&, const PixelSettings&) {
        if (colour == NoPixel) colour = c;
    }
    template <class Pool>
    uint32_t Get(PixelMethod, unsigned, const Pool&, const PixelSettings&) const {
        return colour;
    }
    template <class Pool>
    void CopyFrom(const FirstPixel& source, const Pool&, Pool&) {
        *this = source;
    }
};

struct LastPixel {
    using Entry = NoEntry;
    static constexpr unsigned Provided = MethodBit(PixelMethod::Last);
    static constexpr uint16_t Size = 4;
    static constexpr uint16_t DynamicSize = 0;
    static constexpr int StrayRank = 1;
    static const char* TypeName() { return "Last"; }

    uint32_t colour = NoPixel;

    template <class Pool>
    void Set(uint32_t c, unsigned, Pool&, const PixelSettings&) {
        colour = c;
    }
    template <class Pool>
    uint32_t Get(PixelMethod, unsigned, const Pool&, const PixelSettings&) const {
        return colour;
    }
    template <class Pool>
    void CopyFrom(const LastPixel& source, const Pool&, Pool&) {
        *this = source;
    }
};
