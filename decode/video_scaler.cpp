#include "decode/video_scaler.h"

#include <cstring>
#include <string>

#include "core/pixel_word.h"
#include "decode/video_demuxer.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Takes the frame's colour space as an int: a damaged stream can leave a
// value there that is none of the enum's.
int SwsColourSpace(const AVFrame& frame) {
    int space = 0;
    static_assert(sizeof space == sizeof frame.colorspace, "the enum is an int");
    std::memcpy(&space, &frame.colorspace, sizeof space);
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_ITU601;  // BT.601 (BT.470 BG, SMPTE 170M) and unset
    }
}

bool FullRange(const AVFrame& frame) {
    switch (frame.format) {
    // The JPEG formats are full range whatever the frame says.
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: {
        int range = 0;  // as an int, for the reason the colour space is
        static_assert(sizeof range == sizeof frame.color_range, "the enum is an int");
        std::memcpy(&range, &frame.color_range, sizeof range);
        return range == AVCOL_RANGE_JPEG;
    }
    }
}

}  // namespace

VideoScaler::~VideoScaler() { sws_freeContext(scaler_); }

bool VideoScaler::CopyTo(const AVFrame& frame, uint32_t* out, StreamDamage& damage) {
    const int space = SwsColourSpace(frame);
    const int range = FullRange(frame) ? 1 : 0;
    if (!scaler_ || format_ != frame.format || width_ != frame.width || height_ != frame.height || space_ != space ||
        range_ != range) {
        sws_freeContext(scaler_);
        scaler_ = sws_alloc_context();
        if (!scaler_) return VideoFailure(AVERROR(ENOMEM), damage);
        // Point sampling and no dithering: every output pixel is the
        // conversion of its own source sample, rounded the same way each
        // time, so equal source pixels stay equal words.
        av_opt_set_int(scaler_, "srcw", frame.width, 0);
        av_opt_set_int(scaler_, "srch", frame.height, 0);
        av_opt_set_int(scaler_, "src_format", frame.format, 0);
        av_opt_set_int(scaler_, "dstw", frame.width, 0);
        av_opt_set_int(scaler_, "dsth", frame.height, 0);
        av_opt_set_int(scaler_, "dst_format", AV_PIX_FMT_RGB32, 0);
        av_opt_set_int(scaler_, "sws_flags", SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INT, 0);
        av_opt_set(scaler_, "sws_dither", "none", 0);
        av_opt_set_int(scaler_, "src_range", range, 0);
        av_opt_set_int(scaler_, "dst_range", 1, 0);
        if (sws_init_context(scaler_, nullptr, nullptr) < 0) {
            sws_freeContext(scaler_);
            scaler_ = nullptr;
            damage.reason = std::string("cannot convert its pixel format ") +
                            (av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format)) ?: "?");
            return false;
        }
        const int* table = sws_getCoefficients(space);
        sws_setColorspaceDetails(scaler_, table, range, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        format_ = frame.format;
        width_ = frame.width;
        height_ = frame.height;
        space_ = space;
        range_ = range;
    }
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
    const int strides[4] = {frame.width * 4, 0, 0, 0};
    sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides);
    // RGB32 is the word 0xAARRGGBB with 8-bit opacity; pixel words carry
    // 7-bit transparency, made from it as the image library makes it from a
    // PNG's alpha (127 - alpha / 2).
    const size_t count = static_cast<size_t>(frame.width) * frame.height;
    for (size_t i = 0; i < count; ++i) out[i] = (out[i] & 0x00FFFFFFu) | (SevenBitAlpha(out[i] >> 24) << 24);
    return true;
}
