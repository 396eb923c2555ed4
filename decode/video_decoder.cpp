#include "decode/video_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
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

constexpr int IoBufferSize = 1 << 16;

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(opaque));
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
    FILE* file = static_cast<FILE*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const long at = std::ftell(file);
        if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
        const long size = std::ftell(file);
        std::fseek(file, at, SEEK_SET);
        return size;
    }
    whence &= ~AVSEEK_FORCE;
    if (std::fseek(file, static_cast<long>(offset), whence) != 0) return -1;
    return std::ftell(file);
}

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The libraries' own messages would interleave with the program's; every
// failure is reported in the program's words from the returned code.
void SilenceLibraries() {
    static const bool silenced = (av_log_set_level(AV_LOG_QUIET), true);
    (void)silenced;
}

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

VideoDecoder::~VideoDecoder() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    if (format_) {
        AVIOContext* io = format_->pb;
        avformat_close_input(&format_);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

bool VideoDecoder::Fail(int error, StreamDamage& damage) {
    damage.outOfMemory = error == AVERROR(ENOMEM);
    damage.reason = damage.outOfMemory ? "cannot allocate image data" : ErrorText(error);
    return false;
}

bool VideoDecoder::Open(FILE* file, StreamDamage& damage, bool decode) {
    SilenceLibraries();
    damage = StreamDamage{};
    std::rewind(file);
    format_ = avformat_alloc_context();
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(IoBufferSize));
    AVIOContext* io = buffer && format_ ? avio_alloc_context(buffer, IoBufferSize, 0, file, ReadPacket, nullptr, Seek)
                                        : nullptr;
    if (!io) {
        av_free(buffer);
        return Fail(AVERROR(ENOMEM), damage);
    }
    format_->pb = io;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    int error = avformat_open_input(&format_, nullptr, nullptr, nullptr);
    if (error < 0) {
        // The context is freed on failure; the I/O context stays ours.
        av_freep(&io->buffer);
        avio_context_free(&io);
        return Fail(error, damage);
    }
    if ((error = avformat_find_stream_info(format_, nullptr)) < 0) return Fail(error, damage);
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_ < 0) {
        damage.noVideo = stream_ == AVERROR_STREAM_NOT_FOUND;
        damage.reason = damage.noVideo ? "no video stream" : "no decoder for its video";
        return false;
    }
    const AVStream* stream = format_->streams[stream_];
    const AVCodecParameters* parameters = stream->codecpar;
    info_.codec = avcodec_get_name(parameters->codec_id);
    info_.width = static_cast<unsigned>(std::max(0, parameters->width));
    info_.height = static_cast<unsigned>(std::max(0, parameters->height));
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) info_.frameRate = av_q2d(rate);
    if (stream->nb_frames > 0) info_.frames = stream->nb_frames;
    if (info_.frameRate > 0 && stream->duration > 0 && stream->time_base.den > 0)
        info_.estimatedFrames =
            static_cast<int64_t>(av_q2d(stream->time_base) * stream->duration * info_.frameRate + 0.5);
    else if (info_.frameRate > 0 && format_->duration > 0)
        info_.estimatedFrames = static_cast<int64_t>(format_->duration / double(AV_TIME_BASE) * info_.frameRate + 0.5);
    if (!decode) return true;

    if (!decoder) {
        damage.reason = "no decoder for its video";
        return false;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    losslessCodec_ = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
    codec_ = avcodec_alloc_context3(decoder);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !frame_ || !packet_) return Fail(AVERROR(ENOMEM), damage);
    if ((error = avcodec_parameters_to_context(codec_, parameters)) < 0) return Fail(error, damage);
    // Damage is to end the frames, not to be papered over: the decoder
    // stops at errors it would otherwise conceal.
    codec_->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
    codec_->max_pixels = MaxFramePixels;
    // Frames are decoded ahead on a worker already; one more thread for the
    // codec keeps a long recording's frames coming without holding many.
    codec_->thread_count = 2;
    if ((error = avcodec_open2(codec_, decoder, nullptr)) < 0) return Fail(error, damage);
    return true;
}

bool VideoDecoder::Advance(StreamDamage& damage) {
    damage = StreamDamage{};
    if (!codec_) return false;
    for (;;) {
        int error = avcodec_receive_frame(codec_, frame_);
        if (error == 0) {
            if ((frame_->flags & AV_FRAME_FLAG_CORRUPT) || frame_->decode_error_flags) {
                damage.reason = "corrupt frame data";
                return false;
            }
            if (static_cast<int64_t>(frame_->width) * frame_->height > MaxFramePixels || frame_->width <= 0 ||
                frame_->height <= 0) {
                damage.reason = "frame size " + std::to_string(frame_->width) + "x" + std::to_string(frame_->height);
                return false;
            }
            lossy_ = !IsRgb(frame_->format) || !losslessCodec_;
            const int64_t time = frame_->best_effort_timestamp;
            if (time != AV_NOPTS_VALUE) {
                if (firstTime_ == INT64_MIN) firstTime_ = time;
                lastTime_ = std::max(lastTime_, time);
            }
            return true;
        }
        if (error == AVERROR_EOF) {
            EndsEarly(damage);
            return false;
        }
        if (error != AVERROR(EAGAIN)) return Fail(error, damage);
        if (flushing_) return false;
        error = av_read_frame(format_, packet_);
        if (error == AVERROR_EOF) {
            flushing_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (error < 0) return Fail(error, damage);
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_);
            continue;
        }
        const bool corrupt = packet_->flags & AV_PKT_FLAG_CORRUPT;
        error = corrupt ? AVERROR_INVALIDDATA : avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        if (error < 0) return Fail(error, damage);
    }
}

// Some demuxers end quietly where a file was cut off, as if the stream
// ended there. When the container states the stream's duration, frames that
// stop well before it are the sign.
void VideoDecoder::EndsEarly(StreamDamage& damage) const {
    if (lastTime_ == INT64_MIN) return;
    const AVStream* stream = format_->streams[stream_];
    const double base = av_q2d(stream->time_base);
    double duration = 0;
    if (stream->duration > 0) duration = stream->duration * base;
    else if (format_->duration > 0) duration = format_->duration / double(AV_TIME_BASE);
    if (duration <= 0 || base <= 0) return;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? std::min(stream->start_time, firstTime_) : firstTime_;
    const double frameTime = info_.frameRate > 0 ? 1 / info_.frameRate : 0;
    const double reached = (lastTime_ - start) * base + frameTime;
    // Two frames' grace, for containers that round their duration.
    if (reached >= duration - std::max(2 * frameTime, 0.01)) return;
    char text[96];
    std::snprintf(text, sizeof text, "the file ends early: %.3f of %.3f seconds", reached, duration);
    damage.reason = text;
}

unsigned VideoDecoder::width() const { return static_cast<unsigned>(frame_->width); }
unsigned VideoDecoder::height() const { return static_cast<unsigned>(frame_->height); }

bool VideoDecoder::CopyTo(uint32_t* out, StreamDamage& damage) {
    const int space = SwsColourSpace(*frame_);
    const int range = FullRange(*frame_) ? 1 : 0;
    if (!scaler_ || scalerFormat_ != frame_->format || scalerWidth_ != frame_->width ||
        scalerHeight_ != frame_->height || scalerSpace_ != space || scalerRange_ != range) {
        sws_freeContext(scaler_);
        scaler_ = sws_alloc_context();
        if (!scaler_) return Fail(AVERROR(ENOMEM), damage);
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
