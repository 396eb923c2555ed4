// SolidPixel: the colour of the longest unbroken run of equal words.
//
// The colour that breaks a run is not counted; the next run starts with the
// following Set. A run in progress wins a tie with the best finished one.
// The 16-bit run counters saturate instead of wrapping, so a run longer than
// 65535 frames still counts as the longest.
#pragma once

#include <cstdint>

#include "core/pixel_method.h"
#include "core/pixel_word.h"
#include "pixels/entry_pool.h"

struct SolidPixel {
    using Entry = NoEntry;
    static constexpr unsigned Provided = MethodBit(PixelMethod::Solid);
    static constexpr uint16_t Size = 12;
    static constexpr uint16_t DynamicSize = 0;
    static constexpr int StrayRank = 2;
    static const char* TypeName() { return "Solid"; }

    uint32_t current = NoPixel;
    uint32_t best = NoPixel;
    uint16_t run = 0;
    uint16_t bestRun = 0;

    // `times` Set calls of the same colour at once.
    void SetRepeated(uint32_t colour, uint32_t times) {
        if (times == 0) return;
        if (current != NoPixel && colour != current) {
            if (run > bestRun) {
                bestRun = run;
                best = current;
            }
            run = 0;
            current = NoPixel;
            if (--times == 0) return;
        }
        // From here every call extends the run of `colour`.
        uint32_t sum = uint32_t(run) + times;
        run = uint16_t(sum > 0xFFFFu || sum < times ? 0xFFFFu : sum);
        current = colour;
    }

    template <class Pool>
    void Set(uint32_t colour, unsigned, Pool&, const PixelSettings&) {
        SetRepeated(colour, 1);
    }
    uint32_t Result() const { return bestRun > run ? best : current; }
    template <class Pool>
    uint32_t Get(PixelMethod, unsigned, const Pool&, const PixelSettings&) const {
        return Result();
    }
    template <class Pool>
    void CopyFrom(const SolidPixel& source, const Pool&, Pool&) {
        *this = source;
    }
};
