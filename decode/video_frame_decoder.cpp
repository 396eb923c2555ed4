#include "decode/video_frame_decoder.h"

#include <climits>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Larger frames are refused before the decoder allocates them: a header
// can claim sizes that no recording has, and the decoder would allocate
// what it claims.
constexpr int64_t MaxFramePixels = 64ll << 20;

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

// The pixel formats whose samples are the colours themselves.
bool IsRgb(int format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor && (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

}  // namespace

VideoFrameDecoder::~VideoFrameDecoder() {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

bool VideoFrameDecoder::Open(const VideoDemuxer& demuxer, int threads, StreamDamage& damage, bool slicesOnly) {
    damage = StreamDamage{};
    const AVCodec* decoder = demuxer.decoder();
    if (!decoder) {
        damage.reason = "no decoder for its video";
        return false;
    }
    const AVCodecParameters* parameters = demuxer.parameters();
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    losslessCodec_ = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
    codec_ = avcodec_alloc_context3(decoder);
    frame_ = av_frame_alloc();
    if (!codec_ || !frame_) return VideoFailure(AVERROR(ENOMEM), damage);
    int error = avcodec_parameters_to_context(codec_, parameters);
    if (error < 0) return VideoFailure(error, damage);
    // Damage is to end the frames, not to be papered over: the decoder
    // stops at errors it would otherwise conceal.
    codec_->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
    codec_->max_pixels = MaxFramePixels;
    codec_->thread_count = threads;
    if (slicesOnly) codec_->thread_type = FF_THREAD_SLICE;
    if ((error = avcodec_open2(codec_, decoder, nullptr)) < 0) return VideoFailure(error, damage);
    return true;
}

bool VideoFrameDecoder::Send(const VideoPacket* packet, StreamDamage& damage) {
    damage = StreamDamage{};
    const AVPacket* data = packet ? packet->get() : nullptr;
    const bool corrupt = data && (data->flags & AV_PKT_FLAG_CORRUPT);
    const int error = corrupt ? AVERROR_INVALIDDATA : avcodec_send_packet(codec_, data);
    return error >= 0 || VideoFailure(error, damage);
}

VideoFrameDecoder::Step VideoFrameDecoder::Receive(StreamDamage& damage) {
    damage = StreamDamage{};
    const int error = avcodec_receive_frame(codec_, frame_);
    if (error == AVERROR(EAGAIN)) return Step::NeedsData;
    if (error == AVERROR_EOF) return Step::End;
    if (error < 0) {
        VideoFailure(error, damage);
        return Step::Failed;
    }
    if ((frame_->flags & AV_FRAME_FLAG_CORRUPT) || frame_->decode_error_flags) {
        damage.reason = "corrupt frame data";
        return Step::Failed;
    }
    if (static_cast<int64_t>(frame_->width) * frame_->height > MaxFramePixels || frame_->width <= 0 ||
        frame_->height <= 0) {
        damage.reason = "frame size " + std::to_string(frame_->width) + "x" + std::to_string(frame_->height);
        return Step::Failed;
    }
    lossy_ = !IsRgb(frame_->format) || !losslessCodec_;
    time_ = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : INT64_MIN;
    return Step::Frame;
}

void VideoFrameDecoder::Restart() { avcodec_flush_buffers(codec_); }

unsigned VideoFrameDecoder::width() const { return static_cast<unsigned>(frame_->width); }
unsigned VideoFrameDecoder::height() const { return static_cast<unsigned>(frame_->height); }

bool VideoFrameDecoder::CopyTo(uint32_t* out, StreamDamage& damage) {
    const int space = SwsColourSpace(*frame_);
    const int range = FullRange(*frame_) ? 1 : 0;
    if (!scaler_ || scalerFormat_ != frame_->format || scalerWidth_ != frame_->width ||
        scalerHeight_ != frame_->height || scalerSpace_ != space || scalerRange_ != range) {
        sws_freeContext(scaler_);
        scaler_ = sws_alloc_context();
        if (!scaler_) return VideoFailure(AVERROR(ENOMEM), damage);
        // Point sampling and no dithering: every output pixel is the
        // conversion of its own source sample, rounded the same way each
        // time, so equal source pixels stay equal words.
        av_opt_set_int(scaler_, "srcw", frame_->width, 0);
        av_opt_set_int(scaler_, "srch", frame_->height, 0);
        av_opt_set_int(scaler_, "src_format", frame_->format, 0);
        av_opt_set_int(scaler_, "dstw", frame_->width, 0);
        av_opt_set_int(scaler_, "dsth", frame_->height, 0);
        av_opt_set_int(scaler_, "dst_format", AV_PIX_FMT_RGB32, 0);
        av_opt_set_int(scaler_, "sws_flags", SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INT, 0);
        av_opt_set(scaler_, "sws_dither", "none", 0);
        av_opt_set_int(scaler_, "src_range", range, 0);
        av_opt_set_int(scaler_, "dst_range", 1, 0);
        if (sws_init_context(scaler_, nullptr, nullptr) < 0) {
            sws_freeContext(scaler_);
            scaler_ = nullptr;
            damage.reason = std::string("cannot convert its pixel format ") +
                            (av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame_->format)) ?: "?");
            return false;
        }
        const int* table = sws_getCoefficients(space);
        sws_setColorspaceDetails(scaler_, table, range, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        scalerFormat_ = frame_->format;
        scalerWidth_ = frame_->width;
        scalerHeight_ = frame_->height;
        scalerSpace_ = space;
        scalerRange_ = range;
    }
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
    const int strides[4] = {frame_->width * 4, 0, 0, 0};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
    // RGB32 is the word 0xAARRGGBB with 8-bit opacity; pixel words carry
    // 7-bit transparency, made from it as the image library makes it from a
    // PNG's alpha (127 - alpha / 2).
    const size_t count = static_cast<size_t>(frame_->width) * frame_->height;
    for (size_t i = 0; i < count; ++i) out[i] = (out[i] & 0x00FFFFFFu) | ((127u - (out[i] >> 25)) << 24);
    return true;
}
