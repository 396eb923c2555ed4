#include "input/frame_reader.h"

#include <algorithm>
#include <memory>

FrameReader::FrameReader(const std::vector<std::string>& files, unsigned workers, unsigned ahead)
    : files_(files), slots_(std::max(1u, ahead)) {
    const size_t count = std::min<size_t>(std::max(1u, workers), files.size());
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

FrameReader::Item* FrameReader::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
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
        std::unique_ptr<FrameSource> source = OpenFrameSource(files_[file]);
        lock.lock();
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
        Item& item = slot.item;
        item.file = file;
        item.frameInFile = 0;
        item.severalFrames = false;
        item.problem = SourceProblem{};
        if (!source->Next(item.frame)) item.problem = source->problem();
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
        Item& item = slot.item;
        item.file = file;
        item.frameInFile = frame;
        item.severalFrames = true;
        item.problem = SourceProblem{};
        const bool got = source.Next(item.frame);
        if (!got) item.problem = source.problem();
        if (!got && frame == 0 && item.outcome() == SourceOutcome::Decoded) {
            item.problem.outcome = SourceOutcome::Damaged;
            item.problem.failure.damage = "file without frames";
        }
        lock.lock();
        slot.last = !got;
        slot.end = !got && item.outcome() == SourceOutcome::Decoded;
        Deliver(number);
        if (!got) return;
    }
}
