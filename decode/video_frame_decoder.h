// One libavcodec decoder of a demuxed video stream: packets in, frames out,
// each frame converted to pixel words by a loop of our own where its
// samples are 8-bit colours (CopyRgbFrame), by libswscale otherwise
// (VideoScaler). Several of them may decode parts of one stream on threads
// of their own; each has its own codec context, frame and conversion.
#pragma once

#include <cstdint>

#include "decode/stream_damage.h"
#include "decode/video_demuxer.h"
#include "decode/video_scaler.h"

struct AVCodecContext;
struct AVFrame;

class VideoFrameDecoder {
public:
    VideoFrameDecoder() = default;
    ~VideoFrameDecoder();
    VideoFrameDecoder(const VideoFrameDecoder&) = delete;
    VideoFrameDecoder& operator=(const VideoFrameDecoder&) = delete;

    // Opens a decoder for the demuxer's stream, with `threads` threads of
    // libavcodec's own (1: none), with `slicesOnly` only for the slices of
    // a frame, so that no frame is held back. The demuxer must outlive it;
    // opening is the only use of it, so it may meanwhile read on another
    // thread.
    bool Open(const VideoDemuxer& demuxer, int threads, StreamDamage& damage, bool slicesOnly = false);

    enum class Step {
        Frame,      // a frame is decoded
        NeedsData,  // the decoder waits for the next packet
        End,        // every frame of the packets sent is out
        Failed,     // damaged data; `damage` tells why
    };
    // Sends the next packet, or with null the end of the packets.
    bool Send(const VideoPacket* packet, StreamDamage& damage);
    Step Receive(StreamDamage& damage);
    // After End: takes packets again, starting over at a key frame.
    void Restart();

    unsigned width() const;
    unsigned height() const;
    // The decoded frame keeps colours only approximately: it was coded in
    // YUV or grey, or by a codec that has no lossless mode.
    bool lossy() const { return lossy_; }
    // The decoded frame's best-effort timestamp in the stream's time base;
    // INT64_MIN when it has none.
    int64_t time() const { return time_; }
    // Converts the decoded frame into width() x height() pixel words.
    // False when the conversion cannot be set up for its format.
    bool CopyTo(uint32_t* out, StreamDamage& damage);

private:
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    VideoScaler scaler_;
    bool lossy_ = false;
    bool losslessCodec_ = false;
    int64_t time_ = INT64_MIN;
};
