#include "input/video_source.h"

#include <algorithm>
#include <climits>
#include <string>
#include <system_error>
#include <utility>

namespace {

// A group read as it is decoded (longer than the bound allows to read
// ahead) keeps no more frames than this ahead of the caller while it is
// the one being handed out.
constexpr size_t StreamingAhead = 2;

}  // namespace

struct VideoSource::Group {
    uint64_t index = 0;
    std::deque<VideoPacket> packets;  // read, not yet decoded
    std::deque<Frame> frames;         // decoded, not yet handed out
    size_t packetCount = 0;           // every packet read into it
    bool complete = false;            // its last packet is read
    bool atFileEnd = false;           // it is the last group: reading reached the end of the file
    StreamDamage readDamage;          // reading stopped at damage after its packets
    bool decoded = false;             // its last frame is decoded, or damage found; no thread uses it any more
    StreamDamage damage;              // the damage that ended it (and the file)
    int64_t firstTime = INT64_MIN, lastTime = INT64_MIN;  // of its frames, in the stream's time base
};

unsigned VideoSource::DefaultDecoders() {
    // Room for the thread that aligns and places the frames and the one
    // that reads them ahead; beyond eight the frames held ahead for the
    // decoders cost more memory than they save time.
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors > 2 ? processors - 2 : 1u, 1u, 8u);
}

VideoSource::VideoSource(FILE* file, unsigned decoders, size_t aheadBytes)
    : file_(file), wantedDecoders_(std::max(1u, decoders)), aheadBytes_(aheadBytes) {}

VideoSource::~VideoSource() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    roomMade_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    groups_.clear();
    decoders_.clear();
    std::fclose(file_);
}

bool VideoSource::Stop(const StreamDamage& damage, bool atStart) {
    if (damage.noVideo) {
        problem_.outcome = SourceOutcome::NoVideo;
    } else if (!damage.reason.empty()) {
        problem_.outcome = SourceOutcome::Damaged;
        // Nothing of a file whose headers cannot be read is a frame.
        problem_.atStart = atStart;
        problem_.failure.damage = atStart ? "video file (" + damage.reason + ")" : damage.reason;
        problem_.failure.outOfMemory = damage.outOfMemory;
    }
    return false;
}

bool VideoSource::Open() {
    StreamDamage damage;
    if (!video_.Open(file_, damage, false)) return Stop(damage, true);
    const VideoDemuxer& demuxer = video_.demuxer();
    if (wantedDecoders_ > 1 && demuxer.Grouped()) {
        for (unsigned i = 0; i < wantedDecoders_; ++i) {
            auto decoder = std::make_unique<VideoFrameDecoder>();
            // The decoders work side by side already; threads of the
            // codec's own would only compete with them.
            if (!decoder->Open(demuxer, 1, damage)) {
                if (i == 0) return Stop(damage, true);
                break;
            }
            decoders_.push_back(std::move(decoder));
        }
        const VideoInfo& info = demuxer.info();
        const size_t frameBytes = std::max<size_t>(1, static_cast<size_t>(info.width) * info.height * 4);
        boundLimit_ = std::max<size_t>(1, aheadBytes_ / frameBytes);
        SetBound();
        std::unique_lock<std::mutex> lock(mutex_);  // no thread starts reading before all are counted
        try {
            for (const auto& decoder : decoders_) threads_.emplace_back(&VideoSource::Work, this, std::ref(*decoder));
        } catch (const std::system_error&) {
            // No room for another thread (an address-space limit): those
            // that started share the work.
        }
        if (threads_.size() >= 2) {
            decoders_.resize(threads_.size());
            SetBound();
            return true;
        }
        // One thread would only take the caller's work.
        stopping_ = true;
        lock.unlock();
        roomMade_.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        decoders_.clear();
        stopping_ = false;
    }
    // A codec whose decoder splits a frame by slices gets a thread for
    // each decoder that would have worked side by side; any other keeps
    // the threads it always had.
    const int threads = demuxer.SliceThreads()
                            ? static_cast<int>(std::max<unsigned>(wantedDecoders_, VideoDecoder::CodecThreads))
                            : VideoDecoder::CodecThreads;
    return video_.OpenDecoder(damage, threads, demuxer.SliceThreads()) || Stop(damage, true);
}

bool VideoSource::Next(Frame& frame) {
    if (!opened_) {
        opened_ = true;
        if (!Open()) return false;
    }
    if (!threads_.empty()) return NextInOrder(frame);
    StreamDamage damage;
    if (!video_.Advance(damage)) return Stop(damage, false);
    const unsigned width = video_.width(), height = video_.height();
    frame.pixels.Resize(static_cast<size_t>(width) * height);
    if (!video_.CopyTo(frame.pixels.data(), damage)) return Stop(damage, false);
    frame.size = {width, height};
    frame.lossy = video_.lossy();
    return true;
}

void VideoSource::SetBound() {
    // Until the first group has ended its length is unknown: it may read
    // ahead as far as the memory allows, so that the groups after it can
    // start as soon as it has found where it ends.
    if (longestGroup_ == 0) {
        bound_ = boundLimit_;
        return;
    }
    // Then enough for every decoder to hold a group of the longest length
    // seen (the caller takes the frames of the first while the others are
    // decoded); a stream of one-frame groups holds a frame per decoder and
    // one.
    const size_t decoders = std::max<size_t>(1, decoders_.size());
    const size_t wanted = std::max(decoders + 1, decoders * longestGroup_);
    bound_ = std::max<size_t>(1, std::min(boundLimit_, wanted));
}

bool VideoSource::NextInOrder(Frame& frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        frameReady_.wait(lock, [&] {
            return !groups_.empty() && (!groups_.front()->frames.empty() || groups_.front()->decoded);
        });
        Group& head = *groups_.front();
        if (!head.frames.empty()) {
            Frame& next = head.frames.front();
            // The caller's storage goes to the frames decoded next.
            if (frame.pixels.capacity() > 0) spare_.push_back(std::move(frame.pixels));
            frame.pixels = std::move(next.pixels);
            frame.size = next.size;
            frame.lossy = next.lossy;
            head.frames.pop_front();
            Release(head);
            return true;
        }
        if (head.firstTime != INT64_MIN && firstTime_ == INT64_MIN) firstTime_ = head.firstTime;
        lastTime_ = std::max(lastTime_, head.lastTime);
        if (!head.damage.reason.empty()) {
            const StreamDamage damage = head.damage;
            return Stop(damage, false);
        }
        if (head.atFileEnd) {
            StreamDamage damage;
            video_.demuxer().EndsEarly(firstTime_, lastTime_, damage);
            return Stop(damage, false);
        }
        groups_.pop_front();
        // The next group may be one read as it is decoded, waiting to be
        // the first.
        roomMade_.notify_all();
    }
}

void VideoSource::Work(VideoFrameDecoder& decoder) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        roomMade_.wait(lock, [&] {
            return stopping_ || readEnded_ || failedGroup_ != UINT64_MAX || (!reading_ && held_ < bound_);
        });
        if (stopping_ || readEnded_ || failedGroup_ != UINT64_MAX) return;
        reading_ = true;
        groups_.push_back(std::make_unique<Group>());
        Group& group = *groups_.back();
        group.index = groupsMade_++;
        DecodeGroup(group, decoder, lock);
    }
}

bool VideoSource::MayRead(const Group& group) const {
    if (group.complete) return false;
    if (held_ < bound_) return true;
    // Past the bound a group is decoded as it is read: while it is being
    // handed out it reads its next packet once it has decoded the ones
    // before and the caller has taken all but a few of its frames.
    return group.packets.empty() && groups_.front().get() == &group && group.frames.size() < StreamingAhead;
}

void VideoSource::Release(const Group& group) {
    --held_;
    // The threads wait for the held to fall below the bound, or, for a
    // group read as it is decoded while it is the first, for the caller to
    // take its frames.
    if (held_ + 1 == bound_ || (!group.complete && groups_.front().get() == &group)) roomMade_.notify_all();
}

void VideoSource::DecodeGroup(Group& group, VideoFrameDecoder& decoder, std::unique_lock<std::mutex>& lock) {
    const auto abandoned = [&] { return stopping_ || group.index > failedGroup_; };
    bool ok = true;
    for (;;) {
        while (!abandoned() && MayRead(group)) ReadPacket(group, lock);
        if (abandoned()) break;
        if (group.packets.empty()) {
            if (group.complete) break;
            roomMade_.wait(lock, [&] { return abandoned() || MayRead(group); });
            continue;
        }
        VideoPacket packet = std::move(group.packets.front());
        group.packets.pop_front();
        Release(group);
        if (!DecodePacket(group, decoder, &packet, lock)) {
            ok = false;
            break;
        }
    }
    if (!group.complete) {
        // Given up half-way: nothing after it is needed.
        reading_ = false;
    } else if (ok && !abandoned()) {
        if (!group.readDamage.reason.empty()) {
            // As one decoder would: the frames of the packets before the
            // damage, then the damage.
            group.damage = group.readDamage;
            failedGroup_ = std::min(failedGroup_, group.index);
        } else if (DecodePacket(group, decoder, nullptr, lock)) {
            decoder.Restart();
        }
    }
    group.decoded = true;
    frameReady_.notify_one();
    roomMade_.notify_all();
}

void VideoSource::ReadPacket(Group& group, std::unique_lock<std::mutex>& lock) {
    VideoPacket packet;
    StreamDamage damage;
    bool got = true;
    if (group.packetCount == 0 && !nextKey_.empty()) {
        packet = std::move(nextKey_);
    } else {
        lock.unlock();
        got = video_.demuxer().Read(packet, damage);
        lock.lock();
    }
    if (!got) {
        group.complete = true;
        group.readDamage = damage;
        group.atFileEnd = damage.reason.empty();
        readEnded_ = true;
    } else if (group.packetCount > 0 && video_.demuxer().StartsGroup(packet)) {
        nextKey_ = std::move(packet);
        group.complete = true;
    } else {
        group.packets.push_back(std::move(packet));
        ++group.packetCount;
        ++held_;
        return;
    }
    longestGroup_ = std::max(longestGroup_, group.packetCount);
    SetBound();
    reading_ = false;
    roomMade_.notify_all();
}

bool VideoSource::DecodePacket(Group& group, VideoFrameDecoder& decoder, const VideoPacket* packet,
                               std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    StreamDamage damage;
    bool ok = decoder.Send(packet, damage);
    while (ok) {
        const VideoFrameDecoder::Step step = decoder.Receive(damage);
        if (step == VideoFrameDecoder::Step::NeedsData || step == VideoFrameDecoder::Step::End) break;
        if (step == VideoFrameDecoder::Step::Failed) {
            ok = false;
            break;
        }
        Frame frame;
        lock.lock();
        if (!spare_.empty()) {
            frame.pixels = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        const unsigned width = decoder.width(), height = decoder.height();
        frame.pixels.Resize(static_cast<size_t>(width) * height);
        if (!decoder.CopyTo(frame.pixels.data(), damage)) {
            ok = false;
            break;
        }
        frame.size = {width, height};
        frame.lossy = decoder.lossy();
        const int64_t time = decoder.time();
        lock.lock();
        if (time != INT64_MIN) {
            if (group.firstTime == INT64_MIN) group.firstTime = time;
            group.lastTime = std::max(group.lastTime, time);
        }
        group.frames.push_back(std::move(frame));
        ++held_;
        const bool first = groups_.front().get() == &group;
        lock.unlock();
        // Only the caller waits for frames, and only for those of the first
        // group.
        if (first) frameReady_.notify_one();
    }
    lock.lock();
    if (!ok) {
        group.damage = damage;
        failedGroup_ = std::min(failedGroup_, group.index);
        roomMade_.notify_all();
    }
    return ok;
}
