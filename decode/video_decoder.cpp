/*
 * Drives the demuxer and the frame decoder as one pull loop. Advance asks the decoder for a frame
 * first and reads a packet only when it needs data; once packets run out it sends null and keeps
 * receiving until the held-back frames are out. A decoder must have been opened before, or Advance
 * returns false with `damage` empty.
 */
#include "decode/video_decoder.h"

#include <algorithm>
#include <climits>

bool VideoDecoder::Open(FILE* file, StreamDamage& damage, bool decode) {
    if (!demuxer_.Open(file, damage)) return false;
    return !decode || OpenDecoder(damage);
}

bool VideoDecoder::OpenDecoder(StreamDamage& damage, int threads, bool slicesOnly) {
    decoding_ = decoder_.Open(demuxer_, threads, damage, slicesOnly);
    return decoding_;
}

bool VideoDecoder::Advance(StreamDamage& damage) {
    damage = StreamDamage{};
    if (!decoding_) return false;
    for (;;) {
        switch (decoder_.Receive(damage)) {
        case VideoFrameDecoder::Step::Frame: {
            const int64_t time = decoder_.time();
            if (time != INT64_MIN) {
                if (firstTime_ == INT64_MIN) firstTime_ = time;
                // Kept as a maximum, since a later frame may carry a smaller timestamp.
                lastTime_ = std::max(lastTime_, time);
            }
            return true;
        }
        case VideoFrameDecoder::Step::End: demuxer_.EndsEarly(firstTime_, lastTime_, damage); return false;
        case VideoFrameDecoder::Step::Failed: return false;
        case VideoFrameDecoder::Step::NeedsData: break;
        }
        if (flushing_) return false;
        if (!demuxer_.Read(packet_, damage)) {
            if (!damage.reason.empty()) return false;
            flushing_ = true;
            decoder_.Send(nullptr, damage);
            continue;
        }
        if (!decoder_.Send(&packet_, damage)) return false;
    }
}
