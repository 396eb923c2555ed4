// AveragePixel: the mean colour of everything put into a pixel.
//
// Sums red, green and blue as unsigned integers, or Y, U and V as floats when
// --yuv is on. The flag is fixed for the run and must be the same when adding
// and when reading, since it decides what the sums hold. Alpha is ignored. The record doubles as the accumulator of
// every weighted average the other pixel types compute.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/pixel_method.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "pixels/entry_pool.h"
#include "core/yuv.h"

struct AveragePixel {
    using Entry = NoEntry;
    static constexpr unsigned Provided = MethodBit(PixelMethod::Average);
    static constexpr uint16_t Size = 16;
    static constexpr uint16_t DynamicSize = 0;
    static constexpr int StrayRank = 3;
    static const char* TypeName() { return "Average"; }

    // Integer sums, or the bit patterns of float sums with --yuv.
    uint32_t sum[3] = {0, 0, 0};
    uint32_t count = 0;

    void AddWeighted(uint32_t colour, uint32_t weight, bool useYuv) {
        if (useYuv) {
            Yuv yuv = YuvFromRgb(RedOf(colour), GreenOf(colour), BlueOf(colour));
            AddFloat(0, yuv.y * weight);
            AddFloat(1, yuv.u * weight);
            AddFloat(2, yuv.v * weight);
        } else {
            sum[0] += RedOf(colour) * weight;
            sum[1] += GreenOf(colour) * weight;
            sum[2] += BlueOf(colour) * weight;
        }
        count += weight;
    }
    // NoPixel while nothing (no weight) was added.
    uint32_t Result(bool useYuv) const;

    template <class Pool>
    void Set(uint32_t colour, unsigned, Pool&, const PixelSettings& settings) {
        AddWeighted(colour, 1, settings.UseYUV);
    }
    template <class Pool>
    uint32_t Get(PixelMethod, unsigned, const Pool&, const PixelSettings& settings) const {
        return Result(settings.UseYUV);
    }
    template <class Pool>
    void CopyFrom(const AveragePixel& source, const Pool&, Pool&) {
        *this = source;
    }

private:
    float FloatSum(int i) const {
        float f;
        std::memcpy(&f, &sum[i], sizeof f);
        return f;
    }
    void AddFloat(int i, long double value) {
        float f = static_cast<float>(FloatSum(i) + value);
        std::memcpy(&sum[i], &f, sizeof f);
    }
};
