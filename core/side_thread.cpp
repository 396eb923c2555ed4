#include "core/side_thread.h"

#include <omp.h>

#include <utility>

SideThread::~SideThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SideThread::Start(std::function<void()> work) {
    running_ = true;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (...) {
            // No thread to be had (an address-space limit, say): the work
            // is done at once, and the wait finds it done.
            try {
                work();
            } catch (...) {
                failure_ = std::current_exception();
            }
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = std::move(work);
        team_ = omp_get_max_threads();
        failure_ = nullptr;
        pending_ = true;
    }
    changed_.notify_all();
}

void SideThread::Wait() {
    if (!running_) return;
    running_ = false;
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void SideThread::Loop() {
    int team = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stop_; });
        if (stop_) return;
        std::function<void()> work = std::move(work_);
        // The team only changes when the caller's did: every change makes
        // the runtime retire or start threads.
        if (team_ != team) {
            team = team_;
            omp_set_num_threads(team);
        }
        lock.unlock();
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        pending_ = false;
        changed_.notify_all();
    }
}
