// A thread kept beside the caller for one piece of work at a time, so that
// two independent parts of a step run at once without starting a thread
// for each. The work's own parallel loops run on a team of that thread, as
// large as the caller's team was when it handed the work over.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class SideThread {
public:
    SideThread() = default;
    ~SideThread();
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;

    // Starts `work` on the side thread; the previous work must have been
    // waited for. The thread itself starts on the first call; where it
    // cannot be started, the work is done at once, by the caller.
    void Start(std::function<void()> work);
    // Waits until the work started last is done, and throws what it threw.
    // Returns at once when nothing runs.
    void Wait();
    // Runs `mine` on the caller beside the started work, then waits for it.
    // When `mine` throws, the work is still waited for (what it threw is
    // dropped) and what `mine` threw goes on: the work may use what the
    // caller is about to unwind.
    template <class F>
    void WaitAfter(F&& mine) {
        try {
            mine();
        } catch (...) {
            try {
                Wait();
            } catch (...) {
            }
            throw;
        }
        Wait();
    }
    bool running() const { return running_; }

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;
    int team_ = 1;
    bool pending_ = false;  // work_ waits for the thread, or runs on it
    bool stop_ = false;
    bool running_ = false;  // started and not yet waited for (the caller's view)
    std::exception_ptr failure_;
    std::thread thread_;
};
