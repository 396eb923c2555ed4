// A video recording's container read with Debian's libavformat: what its
// headers say about the best video stream, and that stream's packets in
// order. Reading packets is cheap next to decoding them; the packets can be
// handed to decoders on other threads (VideoFrameDecoder).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "decode/stream_damage.h"

struct AVFormatContext;
struct AVPacket;
struct AVCodec;
struct AVCodecParameters;
struct GroupedCodec;

struct VideoInfo {
    std::string codec;         // the codec's short name ("ffv1", "h264")
    unsigned width = 0, height = 0;
    double frameRate = 0;      // frames per second; 0 when the container gives none
    int64_t frames = -1;       // as the container states it; -1 when it does not
    int64_t estimatedFrames = -1;  // from the duration and the frame rate, when both are known
};

// Fills `damage` for a failed libav call (`error` an AVERROR code); false.
bool VideoFailure(int error, StreamDamage& damage);

// One compressed frame of the stream; owns its data, moves between threads.
class VideoPacket {
public:
    VideoPacket() = default;
    ~VideoPacket();
    VideoPacket(VideoPacket&& other) noexcept : packet_(other.packet_) { other.packet_ = nullptr; }
    VideoPacket& operator=(VideoPacket&& other) noexcept;
    VideoPacket(const VideoPacket&) = delete;
    VideoPacket& operator=(const VideoPacket&) = delete;

    bool empty() const { return packet_ == nullptr; }
    const AVPacket* get() const { return packet_; }

private:
    friend class VideoDemuxer;
    AVPacket* packet_ = nullptr;
};

class VideoDemuxer {
public:
    VideoDemuxer() = default;
    ~VideoDemuxer();
    VideoDemuxer(const VideoDemuxer&) = delete;
    VideoDemuxer& operator=(const VideoDemuxer&) = delete;

    // Reads the container's headers from `file` (from its start; it stays
    // the caller's and must stay open) and picks its best video stream.
    // False with the reason otherwise.
    bool Open(FILE* file, StreamDamage& damage);
    const VideoInfo& info() const { return info_; }
    // The stream's decoder (null when libavcodec has none) and parameters.
    const AVCodec* decoder() const { return decoder_; }
    const AVCodecParameters* parameters() const;

    // Whether the stream falls into groups of frames, each from a key frame
    // to the next, that a decoder of its own decodes exactly as one decoder
    // going through the whole stream would (see the table in
    // video_demuxer.cpp), and whether `packet` starts one.
    bool Grouped() const { return grouped_ != nullptr; }
    bool StartsGroup(const VideoPacket& packet) const;
    // One decoder of the stream decodes the slices of a frame side by side
    // on threads of libavcodec's own, with no frame held back for them.
    bool SliceThreads() const { return sliceThreads_; }

    // The stream's next packet. False at the end of the file (`damage`
    // empty) or where the container is damaged (`damage` tells why).
    bool Read(VideoPacket& packet, StreamDamage& damage);

    // Sets `damage` when the frames decoded, whose best-effort timestamps
    // ran from `firstTime` to `lastTime` (INT64_MIN: none had one), stopped
    // well before the time the container states for the stream.
    void EndsEarly(int64_t firstTime, int64_t lastTime, StreamDamage& damage) const;

private:
    AVFormatContext* format_ = nullptr;
    const AVCodec* decoder_ = nullptr;
    int stream_ = -1;
    const GroupedCodec* grouped_ = nullptr;  // the codec's row of the table, when its stream can be grouped
    bool sliceThreads_ = false;
    VideoInfo info_;
};
