// The weighted average colour of a group of colours, shared by the methods
// that replace several colours by one: in RGB (rounded half up, integer
// arithmetic) or, with --yuv, in YUV converted back with RgbFromYuv. The
// result always has alpha 0.
#pragma once

#include <cstdint>

#include "core/pixel_word.h"
#include "core/yuv.h"

class WeightedAverage {
public:
    explicit WeightedAverage(bool yuv) : yuv_(yuv) {}

    void Add(uint32_t word, uint64_t weight) {
        total_ += weight;
        if (yuv_) {
            const Yuv c = YuvFromRgb(RedOf(word), GreenOf(word), BlueOf(word));
            const double w = static_cast<double>(weight);
            y_ += w * static_cast<double>(c.y);
            u_ += w * static_cast<double>(c.u);
            v_ += w * static_cast<double>(c.v);
        } else {
            // 64 bits: 255 times a total weight of up to 2^32 per colour.
            red_ += weight * RedOf(word);
            green_ += weight * GreenOf(word);
            blue_ += weight * BlueOf(word);
        }
    }

    uint64_t total() const { return total_; }

    uint32_t Result() const {
        if (total_ == 0) return NoPixel;
        if (yuv_) {
            const double inverse = 1.0 / static_cast<double>(total_);
            return RgbFromYuv(y_ * inverse, u_ * inverse, v_ * inverse);
        }
        const uint64_t half = total_ / 2;
        return static_cast<uint32_t>(((red_ + half) / total_) << 16 | ((green_ + half) / total_) << 8 |
                                     (blue_ + half) / total_);
    }

private:
    bool yuv_;
    uint64_t total_ = 0;
    uint64_t red_ = 0, green_ = 0, blue_ = 0;
    double y_ = 0, u_ = 0, v_ = 0;
};
