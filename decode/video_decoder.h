// The frames of a video recording, decoded with Debian's libavformat and
// libavcodec from the file's best video stream, in order, one at a time:
// a recording of any length costs a few frames of memory. The container
// is read by a VideoDemuxer and the frames decoded and converted to pixel
// words by one VideoFrameDecoder.
#pragma once

#include <cstdint>
#include <cstdio>

#include "decode/stream_damage.h"
#include "decode/video_demuxer.h"
#include "decode/video_frame_decoder.h"

class VideoDecoder {
public:
    // libavcodec's own threads for a decoder that goes through a whole
    // stream. Frames are decoded ahead on a worker already; one more thread
    // for the codec keeps a long recording's frames coming without holding
    // many.
    static constexpr int CodecThreads = 2;

    // Reads the container's headers from `file` (from its start; it stays
    // the caller's and must stay open) and, unless `decode` is false, opens
    // the decoder of its best video stream. False with the reason otherwise.
    bool Open(FILE* file, StreamDamage& damage, bool decode = true);
    // Opens the decoder after an Open without one, with `threads` threads of
    // libavcodec's own (only for the slices of a frame with `slicesOnly`).
    bool OpenDecoder(StreamDamage& damage, int threads = CodecThreads, bool slicesOnly = false);
    const VideoInfo& info() const { return demuxer_.info(); }
    // The container, for reading its packets elsewhere instead of Advance.
    VideoDemuxer& demuxer() { return demuxer_; }

    // Decodes the next frame. False at the end of the stream (`damage`
    // empty) or where the data is damaged (`damage` tells why).
    bool Advance(StreamDamage& damage);
    unsigned width() const { return decoder_.width(); }
    unsigned height() const { return decoder_.height(); }
    bool lossy() const { return decoder_.lossy(); }
    // Converts the decoded frame into width() x height() pixel words.
    // False when the conversion cannot be set up for its format.
    bool CopyTo(uint32_t* out, StreamDamage& damage) { return decoder_.CopyTo(out, damage); }

private:
    VideoDemuxer demuxer_;
    VideoFrameDecoder decoder_;
    VideoPacket packet_;
    bool decoding_ = false;
    bool flushing_ = false;
    int64_t firstTime_ = INT64_MIN, lastTime_ = INT64_MIN;  // of the frames decoded, in the stream's time base
};
