// The own loops for frames of 8-bit RGB samples against libswscale's
// conversion of the same frames: every word the same, for every format the
// loops take, over frames of random samples (every opacity, unused bytes
// not zero, rows padded past their pixels), so that a sample taken from
// the wrong byte or plane, or an opacity mapped otherwise, shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "decode/video_rgb_copy.h"
#include "decode/video_scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A frame of `format` whose every byte, padding and palette included, is
// random.
FramePtr RandomFrame(AVPixelFormat format, int width, int height, std::mt19937& random) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane) {
        AVBufferRef* buffer = frame->buf[plane];
        for (size_t i = 0; i < buffer->size; ++i) buffer->data[i] = static_cast<uint8_t>(random());
    }
    return frame;
}

TEST(VideoRgbCopy, GivesTheWordsOfTheScalerForEveryFormatItTakes) {
    const AVPixelFormat formats[] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR0, AV_PIX_FMT_RGBA,  AV_PIX_FMT_RGB0,
                                     AV_PIX_FMT_ARGB, AV_PIX_FMT_0RGB, AV_PIX_FMT_ABGR,  AV_PIX_FMT_0BGR,
                                     AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR24, AV_PIX_FMT_GBRP, AV_PIX_FMT_GBRAP,
                                     AV_PIX_FMT_PAL8};
    std::mt19937 random(5);
    // An odd width, so that rows are padded; enough pixels for every
    // palette entry and opacity.
    const int width = 37, height = 29;
    for (const AVPixelFormat format : formats) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        const FramePtr frame = RandomFrame(format, width, height, random);
        ASSERT_TRUE(frame);
        std::vector<uint32_t> own(width * height, 0xDEADBEEFu), scaled(width * height, 0xDEADBEEFu);
        ASSERT_TRUE(CopyRgbFrame(*frame, own.data()));
        VideoScaler scaler;
        StreamDamage damage;
        ASSERT_TRUE(scaler.CopyTo(*frame, scaled.data(), damage)) << damage.reason;
        for (size_t i = 0; i < own.size(); ++i) ASSERT_EQ(own[i], scaled[i]) << "pixel " << i;
    }
}

TEST(VideoRgbCopy, LeavesOtherFormatsToTheScaler) {
    std::mt19937 random(6);
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_GBRP10, AV_PIX_FMT_GRAY8, AV_PIX_FMT_RGB565}) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        const FramePtr frame = RandomFrame(format, 8, 6, random);
        ASSERT_TRUE(frame);
        std::vector<uint32_t> out(8 * 6, 0xDEADBEEFu);
        EXPECT_FALSE(CopyRgbFrame(*frame, out.data()));
        EXPECT_EQ(out, std::vector<uint32_t>(8 * 6, 0xDEADBEEFu));
    }
}

}  // namespace
