#include "decode/video_demuxer.h"

#include <algorithm>
#include <climits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

// The codecs whose streams fall into groups of frames that decoders of
// their own can decode side by side, giving exactly the frames one decoder
// gives: each row names the codec, whether its stream can be grouped, where
// a group starts, and why that is safe. Being intra-only
// (AV_CODEC_PROP_INTRA_ONLY) is not enough: FFV1 is, yet its frames between
// key frames go on with the coder states of the frame before; FFVHuff in its
// adaptive mode carries its code tables from frame to frame; raw and 8-bit
// streams carry their palette from the packet that last changed it. Nor is
// the container's key-frame mark: an AVI without its index marks every
// packet, so a group starts where the bitstream itself says. UT Video,
// MagicYUV and PNG code every frame alone, but one decoder of them holds a
// frame back for its second thread, and so a file cut short loses that
// frame; decoders of a group each would give it, and so they stay with one
// decoder (which decodes them faster than PNG files are read anyway).
struct GroupedCodec {
    AVCodecID id;
    bool (*grouped)(const AVCodecParameters& stream);
    bool (*startsGroup)(const AVPacket& packet);
    bool sliceThreads;  // one decoder decodes a frame's slices side by side
    const char* why;
};

namespace {

constexpr int IoBufferSize = 1 << 16;

int ReadBytes(void* opaque, uint8_t* buffer, int size) {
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

// The libraries' own messages would interleave with the program's; every
// failure is reported in the program's words from the returned code.
void SilenceLibraries() {
    static const bool silenced = (av_log_set_level(AV_LOG_QUIET), true);
    (void)silenced;
}

// FFV1 versions 0 and 1 (levels 1 and below) carry their header in every
// key frame and no global header. Versions 2 and 3 keep it in the
// extradata, and version 3 checks its slices: a damaged one is filled from
// the frame before, which a decoder starting at a later key frame has not
// got, so those streams are decoded by one decoder.
bool Ffv1WithoutGlobalHeader(const AVCodecParameters& stream) { return stream.extradata_size == 0; }
// A frame starts with one range-coded bit, in the coder's first state:
// set for a key frame. The coder starts on the first two bytes with the
// range 0xFF00 and splits it in halves for that state, so the bit is set
// exactly when those bytes are 0x7F80 or more.
bool Ffv1KeyFrame(const AVPacket& packet) {
    return packet.size >= 2 && ((packet.data[0] << 8) | packet.data[1]) >= 0x7F80;
}

constexpr GroupedCodec GroupedCodecs[] = {
    {AV_CODEC_ID_FFV1, Ffv1WithoutGlobalHeader, Ffv1KeyFrame, true,
     "a key frame reads its own header and resets every coder state; the frames after it until the next "
     "one go on from it"},
};

const GroupedCodec* GroupedCodecFor(AVCodecID id) {
    for (const GroupedCodec& row : GroupedCodecs)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace

bool VideoFailure(int error, StreamDamage& damage) {
    damage.outOfMemory = error == AVERROR(ENOMEM);
    if (damage.outOfMemory) {
        damage.reason = "cannot allocate image data";
    } else {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, text, sizeof text);
        damage.reason = text;
    }
    return false;
}

VideoPacket::~VideoPacket() { av_packet_free(&packet_); }

VideoPacket& VideoPacket::operator=(VideoPacket&& other) noexcept {
    if (this != &other) {
        av_packet_free(&packet_);
        packet_ = other.packet_;
        other.packet_ = nullptr;
    }
    return *this;
}

bool VideoDemuxer::StartsGroup(const VideoPacket& packet) const {
    return grouped_ && packet.get() && grouped_->startsGroup(*packet.get());
}

VideoDemuxer::~VideoDemuxer() {
    if (format_) {
        AVIOContext* io = format_->pb;
        avformat_close_input(&format_);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

const AVCodecParameters* VideoDemuxer::parameters() const { return format_->streams[stream_]->codecpar; }

bool VideoDemuxer::Open(FILE* file, StreamDamage& damage) {
    SilenceLibraries();
    damage = StreamDamage{};
    std::rewind(file);
    format_ = avformat_alloc_context();
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(IoBufferSize));
    AVIOContext* io = buffer && format_ ? avio_alloc_context(buffer, IoBufferSize, 0, file, ReadBytes, nullptr, Seek)
                                        : nullptr;
    if (!io) {
        av_free(buffer);
        return VideoFailure(AVERROR(ENOMEM), damage);
    }
    format_->pb = io;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    int error = avformat_open_input(&format_, nullptr, nullptr, nullptr);
    if (error < 0) {
        // The context is freed on failure; the I/O context stays ours.
        av_freep(&io->buffer);
        avio_context_free(&io);
        return VideoFailure(error, damage);
    }
    if ((error = avformat_find_stream_info(format_, nullptr)) < 0) return VideoFailure(error, damage);
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder_, 0);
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
    if (const GroupedCodec* row = GroupedCodecFor(parameters->codec_id)) {
        grouped_ = row->grouped(*parameters) ? row : nullptr;
        sliceThreads_ = row->sliceThreads;
    }
    return true;
}

bool VideoDemuxer::Read(VideoPacket& packet, StreamDamage& damage) {
    damage = StreamDamage{};
    if (!packet.packet_ && !(packet.packet_ = av_packet_alloc())) return VideoFailure(AVERROR(ENOMEM), damage);
    av_packet_unref(packet.packet_);
    for (;;) {
        const int error = av_read_frame(format_, packet.packet_);
        if (error == AVERROR_EOF) return false;
        if (error < 0) return VideoFailure(error, damage);
        if (packet.packet_->stream_index == stream_) return true;
        av_packet_unref(packet.packet_);
    }
}

// Some demuxers end quietly where a file was cut off, as if the stream
// ended there. When the container states the stream's duration, frames that
// stop well before it are the sign.
void VideoDemuxer::EndsEarly(int64_t firstTime, int64_t lastTime, StreamDamage& damage) const {
    if (lastTime == INT64_MIN) return;
    const AVStream* stream = format_->streams[stream_];
    const double base = av_q2d(stream->time_base);
    double duration = 0;
    if (stream->duration > 0) duration = stream->duration * base;
    else if (format_->duration > 0) duration = format_->duration / double(AV_TIME_BASE);
    if (duration <= 0 || base <= 0) return;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? std::min(stream->start_time, firstTime) : firstTime;
    const double frameTime = info_.frameRate > 0 ? 1 / info_.frameRate : 0;
    const double reached = (lastTime - start) * base + frameTime;
    // Two frames' grace, for containers that round their duration.
    if (reached >= duration - std::max(2 * frameTime, 0.01)) return;
    char text[96];
    std::snprintf(text, sizeof text, "the file ends early: %.3f of %.3f seconds", reached, duration);
    damage.reason = text;
}
