#include "output/temporary_files.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// Names in fixed buffers, as a signal handler may not allocate.
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled in, 2 listed, 3 reserved
    char name[PATH_MAX];
};
constexpr int SlotCount = 8;
Slot gSlots[SlotCount];

void RemoveAndEnd(int signal) {
    RemoveTemporaryFiles();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered with its default action once the handler returns
}

int Fill(const std::string& name, int state) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = 0;
        if (!gSlots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gSlots[i].name, name.c_str(), name.size() + 1);
        gSlots[i].state.store(state);
        return i;
    }
    return -1;
}

}  // namespace

int ListTemporaryFile(const std::string& name) { return Fill(name, 2); }

int ReserveTemporaryFile(const std::string& name) { return Fill(name, 3); }

void ConfirmTemporaryFile(int listing) {
    if (listing >= 0 && listing < SlotCount) gSlots[listing].state.store(2);
}

TerminatingSignalsHeld::TerminatingSignalsHeld() {
    sigset_t terminating;
    sigemptyset(&terminating);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&terminating, signal);
    pthread_sigmask(SIG_BLOCK, &terminating, &old_);
}

TerminatingSignalsHeld::~TerminatingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

void UnlistTemporaryFile(int listing) {
    if (listing >= 0 && listing < SlotCount) gSlots[listing].state.store(0);
}

void RemoveTemporaryFiles() {
    // A reserved name is being created on a thread that holds the signals
    // back: it is confirmed or given up within moments, unless that thread is
    // the one that ran out of memory, hence the bound.
    for (int wait = 0; wait < 200; ++wait) {
        bool settling = false;
        for (Slot& slot : gSlots) {
            const int state = slot.state.load();
            settling |= state == 1 || state == 3;
        }
        if (!settling) break;
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
    for (Slot& slot : gSlots)
        if (slot.state.load() == 2) ::unlink(slot.name);
}

void RemoveTemporaryFilesOnSignals() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old;
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}
