#include "input/frame_reader.h"

#include <algorithm>
#include <memory>
#include <system_error>

FrameReader::FrameReader(const std::vector<std::string>& files, unsigned workers, unsigned ahead,
                         unsigned placedBytesPerPixel, bool held)
    : files_(files), placedBytesPerPixel_(placedBytesPerPixel), slots_(std::max(1u, ahead)), held_(held) {
    const size_t count = std::min<size_t>(workers, files.size());
    try {
        for (size_t i = 0; i < count; ++i) workers_.emplace_back(&FrameReader::Work, this);
    } catch (const std::system_error&) {
        // No room for another thread (an address-space limit): the workers
        // that started do the decoding, or, with none, Next does it itself.
    }
}

FrameReader::~FrameReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workWanted_.notify_all();
    for (std::thread& t : workers_) t.join();
}

unsigned FrameReader::DefaultWorkers() {
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors / 4, 1u, 2u);
}

void FrameReader::Begin() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    workWanted_.notify_all();
}

bool FrameReader::MayDecode(const FrameSource& source, std::unique_lock<std::mutex>& lock) {
    if (!source.Silent()) workWanted_.wait(lock, [&] { return stopping_ || !held_; });
    return !stopping_;
}

FrameReader::Item* FrameReader::Next() {
    if (workers_.empty()) return DecodeHere();
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = false;  // the workers are woken below
    for (;;) {
        // The item handed out last is done with: its slot may be refilled.
        released_ = delivered_;
        workWanted_.notify_all();
        if (filesEnded_ == files_.size()) return nullptr;
        Slot& slot = slots_[delivered_ % slots_.size()];
        itemDone_.wait(lock, [&] { return slot.ready; });
        slot.ready = false;
        ++delivered_;
        if (slot.last) ++filesEnded_;
        if (slot.end) continue;
        if (slot.item.outcome() == SourceOutcome::Decoded) slot.item.number = framesDelivered_++;
        return &slot.item;
    }
}

FrameReader::Item* FrameReader::DecodeHere() {
    Item& item = slots_[0].item;
    for (;;) {
        if (!source_) {
            if (filesEnded_ == files_.size()) return nullptr;
            source_ = OpenFrameSource(files_[filesEnded_], placedBytesPerPixel_);
            sourceFrame_ = 0;
        }
        const bool got = Fill(*source_, item, filesEnded_, sourceFrame_++);
        if (!got || source_->StillImage()) {
            source_.reset();
            ++filesEnded_;
        }
        // A source that ended after its frames has nothing more to say.
        if (!got && item.outcome() == SourceOutcome::Decoded) continue;
        if (got) item.number = framesDelivered_++;
        return &item;
    }
}

bool FrameReader::Fill(FrameSource& source, Item& item, size_t file, uint64_t frame) {
    item.file = file;
    item.frameInFile = frame;
    item.severalFrames = !source.StillImage();
    item.problem = SourceProblem{};
    if (source.Next(item.frame)) return true;
    item.problem = source.problem();
    if (frame == 0 && item.outcome() == SourceOutcome::Decoded) {
        item.problem.outcome = SourceOutcome::Damaged;
        item.problem.failure.damage = "file (no frames)";
    }
    return false;
}

size_t FrameReader::UpcomingFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Items come in file order and every file's last one counts it ended.
    return filesEnded_;
}

bool FrameReader::WaitForSlot(uint64_t item, std::unique_lock<std::mutex>& lock) {
    // Item i may go into its slot once the item before it in that slot has
    // been released by the caller.
    workWanted_.wait(lock, [&] { return stopping_ || item < released_ + slots_.size(); });
    return !stopping_;
}

void FrameReader::Deliver(uint64_t item) {
    slots_[item % slots_.size()].ready = true;
    itemDone_.notify_all();
}

void FrameReader::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The next file may be opened once the one before it is known to be
        // a still image, and the first free slot is there for it.
        workWanted_.wait(lock, [&] {
            return stopping_ || (claimOpen_ && claimed_ < files_.size() && numbered_ < released_ + slots_.size());
        });
        if (stopping_) return;
        const size_t file = claimed_++;
        claimOpen_ = false;
        lock.unlock();
        std::unique_ptr<FrameSource> source = OpenFrameSource(files_[file], placedBytesPerPixel_);
        lock.lock();
        if (!MayDecode(*source, lock)) return;
        if (!source->StillImage()) {
            Stream(*source, file, lock);
            claimOpen_ = true;
            workWanted_.notify_all();
            continue;
        }
        const uint64_t number = numbered_++;
        claimOpen_ = true;
        workWanted_.notify_all();
        Slot& slot = slots_[number % slots_.size()];
        lock.unlock();
        Fill(*source, slot.item, file, 0);
        source.reset();
        lock.lock();
        slot.last = true;
        slot.end = false;
        Deliver(number);
    }
}

void FrameReader::Stream(FrameSource& source, size_t file, std::unique_lock<std::mutex>& lock) {
    for (uint64_t frame = 0;; ++frame) {
        const uint64_t number = numbered_++;
        if (!WaitForSlot(number, lock)) return;
        Slot& slot = slots_[number % slots_.size()];
        lock.unlock();
        const bool got = Fill(source, slot.item, file, frame);
        lock.lock();
        slot.last = !got;
        slot.end = !got && slot.item.outcome() == SourceOutcome::Decoded;
        Deliver(number);
        if (!got) return;
    }
}
