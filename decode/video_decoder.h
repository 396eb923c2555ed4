// The frames of a video recording, decoded with Debian's libavformat and
// libavcodec from the file's best video stream, in order, one at a time:
// a recording of any length costs a few frames of memory. Each frame is
// converted to pixel words by libswscale with point sampling, no dithering
// and the stream's own colour matrix and range (BT.601 and limited range
// where the stream leaves them unset), which is exact for RGB sources.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "decode/stream_damage.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

struct VideoInfo {
    std::string codec;         // the codec's short name ("ffv1", "h264")
    unsigned width = 0, height = 0;
    double frameRate = 0;      // frames per second; 0 when the container gives none
    int64_t frames = -1;       // as the container states it; -1 when it does not
    int64_t estimatedFrames = -1;  // from the duration and the frame rate, when both are known
};

class VideoDecoder {
public:
    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Reads the container's headers from `file` (from its start; it stays
    // the caller's and must stay open) and, unless `decode` is false, opens
    // the decoder of its best video stream. False with the reason otherwise.
    bool Open(FILE* file, StreamDamage& damage, bool decode = true);
    const VideoInfo& info() const { return info_; }

    // Decodes the next frame. False at the end of the stream (`damage`
    // empty) or where the data is damaged (`damage` tells why).
    bool Advance(StreamDamage& damage);
    unsigned width() const;
    unsigned height() const;
    // The decoded frame keeps colours only approximately: it was coded in
    // YUV or grey, or by a codec that has no lossless mode.
    bool lossy() const { return lossy_; }
    // Converts the decoded frame into width() x height() pixel words.
    // False when the conversion cannot be set up for its format.
    bool CopyTo(uint32_t* out, StreamDamage& damage);

private:
    bool Fail(int error, StreamDamage& damage);
    // Sets `damage` when the stream ended before the time its container states.
    void EndsEarly(StreamDamage& damage) const;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
    bool flushing_ = false;
    bool lossy_ = false;
    bool losslessCodec_ = false;
    int64_t firstTime_ = INT64_MIN, lastTime_ = INT64_MIN;  // of the frames decoded, in the stream's time base
    // What the scaler was set up for.
    int scalerFormat_ = -1, scalerWidth_ = 0, scalerHeight_ = 0, scalerSpace_ = -1, scalerRange_ = -1;
    VideoInfo info_;
};
