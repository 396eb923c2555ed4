/*
 * Wraps a libavcodec context and one reusable frame as a send and receive pair. Open sets both up,
 * Send feeds a packet, and Receive overwrites the frame and records its timestamp and lossiness,
 * which the accessors and CopyTo then read. So a frame must be used before the next Receive, and
 * its size and pixels hold good only after a Step::Frame.
 */
#include "decode/video_frame_decoder.h"

#include <climits>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "decode/video_rgb_copy.h"

namespace {

// Larger frames are refused before the decoder allocates them: a header
// can claim sizes that no recording has, and the decoder would allocate
// what it claims.
constexpr int64_t MaxFramePixels = 64ll << 20;

// The pixel formats whose samples are the colours themselves.
bool IsRgb(int format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    // Palette formats count too, as their entries are RGB colours; a format without a descriptor
    // does not.
    return descriptor && (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

}  // namespace

VideoFrameDecoder::~VideoFrameDecoder() {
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
    // The property says the codec can be lossless, not that this stream is.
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
    // A null `packet` and an empty VideoPacket both become null here, which tells libavcodec to
    // drain.
    const AVPacket* data = packet ? packet->get() : nullptr;
    const bool corrupt = data && (data->flags & AV_PKT_FLAG_CORRUPT);
    const int error = corrupt ? AVERROR_INVALIDDATA : avcodec_send_packet(codec_, data);
    // A full decoder (EAGAIN) counts as a failure as well, so frames must be received until
    // NeedsData before sending.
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
    // Checked on each frame, as the size may change mid-stream. The limit is 67108864 pixels:
    // 8192x8192 passes, 8192x8193 is refused.
    if (static_cast<int64_t>(frame_->width) * frame_->height > MaxFramePixels || frame_->width <= 0 ||
        frame_->height <= 0) {
        damage.reason = "frame size " + std::to_string(frame_->width) + "x" + std::to_string(frame_->height);
        return Step::Failed;
    }
    lossy_ = !IsRgb(frame_->format) || !losslessCodec_;
    time_ = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : INT64_MIN;
    return Step::Frame;
}

// Once drained, libavcodec refuses packets until its buffers are flushed.
void VideoFrameDecoder::Restart() { avcodec_flush_buffers(codec_); }

unsigned VideoFrameDecoder::width() const { return static_cast<unsigned>(frame_->width); }
unsigned VideoFrameDecoder::height() const { return static_cast<unsigned>(frame_->height); }

bool VideoFrameDecoder::CopyTo(uint32_t* out, StreamDamage& damage) {
    // CopyRgbFrame returns false without touching `out` when its table lacks the format, and only
    // then does the scaler run.
    return CopyRgbFrame(*frame_, out) || scaler_.CopyTo(*frame_, out, damage);
}
