// A video recording as a source of frames, handed out in order.
//
// A stream whose key frames start groups that decode on their own (FFV1 of
// level 1 or below; see VideoDemuxer) is decoded by several decoders at
// once: one thread at a time reads the packets of the next group, from one
// key frame to the next (cheap next to decoding them), and decodes and
// converts them with its own decoder while the others do the same with the
// groups after it. The frames decoded and the packets read but not yet
// decoded are bounded together: about enough groups for every decoder,
// never more than a fixed amount of memory, so a recording of any length
// costs the same. A group too long for that bound is decoded
// as it is read, by the one decoder. Any other stream is decoded by one
// decoder on the caller's thread, as it always was.
//
// The frames, the messages for damage (after the frames before it), the
// end of a cut file and the lossy marks are those of the one decoder going
// through the whole stream.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "decode/video_decoder.h"
#include "input/frame_source.h"

class VideoSource : public FrameSource {
public:
    // The decoders that work side by side on one video, and the memory the
    // frames and packets they hold ahead may take together.
    static unsigned DefaultDecoders();
    static constexpr size_t DefaultAheadBytes = size_t(64) << 20;

    // Takes over the open file. `decoders` 1 (or a stream of any other
    // kind) decodes on the caller alone.
    explicit VideoSource(FILE* file, unsigned decoders = DefaultDecoders(), size_t aheadBytes = DefaultAheadBytes);
    ~VideoSource() override;
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    bool Next(Frame& frame) override;
    // The libraries' messages are silenced; damage is reported by the caller.
    bool Silent() const override { return true; }

    // How many decoders work side by side; 0 when one decoder works on the
    // caller's thread alone.
    unsigned decodersUsed() const { return static_cast<unsigned>(decoders_.size()); }

private:
    struct Group;
    bool Open();
    bool NextInOrder(Frame& frame);
    bool Stop(const StreamDamage& damage, bool atStart);

    void Work(VideoFrameDecoder& decoder);
    // Reads and decodes the group at the back of the list, whose reading
    // this thread has claimed.
    void DecodeGroup(Group& group, VideoFrameDecoder& decoder, std::unique_lock<std::mutex>& lock);
    // Reads the group's next packet (the lock released meanwhile); false
    // when it has none, the group then complete.
    void ReadPacket(Group& group, std::unique_lock<std::mutex>& lock);
    // Decodes one packet (the lock released), or with null the end of the
    // group's packets; false at damage.
    bool DecodePacket(Group& group, VideoFrameDecoder& decoder, const VideoPacket* packet,
                      std::unique_lock<std::mutex>& lock);
    bool MayRead(const Group& group) const;
    // Takes one off what is held, waking the threads when that makes room.
    void Release(const Group& group);
    // The bound for the longest group seen so far.
    void SetBound();

    FILE* file_;
    const unsigned wantedDecoders_;
    const size_t aheadBytes_;
    bool opened_ = false;
    VideoDecoder video_;  // the container, and the decoder when the caller decodes alone

    // Decoding side by side. Everything below is guarded by mutex_, but a
    // decoder and the packet a thread has taken.
    std::vector<std::unique_ptr<VideoFrameDecoder>> decoders_;
    std::vector<std::thread> threads_;
    std::deque<std::unique_ptr<Group>> groups_;  // in stream order; the first is being handed out
    VideoPacket nextKey_;      // read by the group before, starts the next group
    bool reading_ = false;     // a thread is reading a group's packets
    bool readEnded_ = false;   // the file's last packet (or damage) is read
    uint64_t groupsMade_ = 0;
    uint64_t failedGroup_ = UINT64_MAX;  // the first group damaged: none after it is needed
    size_t held_ = 0;          // packets read and frames decoded, not yet handed out
    size_t bound_ = 0;         // how many of them may be held
    size_t boundLimit_ = 0;    // the bound's most, from aheadBytes_
    size_t longestGroup_ = 0;  // packets of the longest complete group
    std::vector<FrameBuffer> spare_;  // storage of frames handed out, for the next ones
    int64_t firstTime_ = INT64_MIN, lastTime_ = INT64_MIN;  // of the groups handed out
    bool stopping_ = false;
    std::mutex mutex_;
    // The caller waits for the frames of the first group; the threads wait
    // for room to read and decode more. Each is woken only by what it
    // waits for: a frame a thread decodes wakes no other thread, and one
    // the caller takes wakes them only when it makes room.
    std::condition_variable frameReady_, roomMade_;
};
