#include "output/temporary_files.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// Names in fixed buffers, as a signal handler may not allocate.
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled in, 2 listed
    char name[PATH_MAX];
};
constexpr int SlotCount = 8;
Slot gSlots[SlotCount];

void RemoveAndEnd(int signal) {
    RemoveTemporaryFiles();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered with its default action once the handler returns
}

}  // namespace

int ListTemporaryFile(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = 0;
        if (!gSlots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gSlots[i].name, name.c_str(), name.size() + 1);
        gSlots[i].state.store(2);
        return i;
    }
    return -1;
}

void UnlistTemporaryFile(int listing) {
    if (listing >= 0 && listing < SlotCount) gSlots[listing].state.store(0);
}

void RemoveTemporaryFiles() {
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
