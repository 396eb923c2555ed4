#include "driver/process_guard.h"

#include <fcntl.h>
#include <omp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "output/temporary_files.h"

namespace {

// Kept in a fixed buffer: the handler must not need memory itself.
char gActivity[600] = "starting";

// Set once the run is over and main returns.
bool gFinished = false;

// The OpenMP runtime ends the process itself, with exit(1) and a line of its
// own, when it cannot start a thread or get memory; nothing of the program
// calls exit. Such an end is reported as running out of memory is.
void EndedByTheRuntime() {
    if (!gFinished) ReportOutOfMemory();
}

// Under an address-space limit (ulimit -v) the stack of every thread is
// taken from the same room as the frames and pictures, and a thread the
// OpenMP runtime cannot start ends the process. So the parallel loops get
// no more threads than a quarter of the room left at start holds stacks for.
void FitThreadsIntoAddressSpace() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    const unsigned long long page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
    unsigned long long stack = 8ull << 20;
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) == 0) {
        size_t size = 0;
        if (::pthread_attr_getstacksize(&attributes, &size) == 0 && size > 0) stack = size;
        ::pthread_attr_destroy(&attributes);
    }
    unsigned long long usedPages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &usedPages) != 1) usedPages = 0;
        std::fclose(statm);
    }
    const unsigned long long used = usedPages * page;
    const unsigned long long room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
    const unsigned long long threads = room / 4 / (stack + page);
    if (threads < static_cast<unsigned long long>(omp_get_max_threads()))
        omp_set_num_threads(static_cast<int>(std::max(1ull, threads)));
}

}  // namespace

void ReportOutOfMemory() {
    // A write in progress leaves no half file behind, as on a signal.
    RemoveTemporaryFiles();
    // Position lines already printed are the user's record of the run.
    std::fflush(stdout);
    char message[700];
    const int length = std::snprintf(message, sizeof message, "framefuse: Out of memory while %s\n", gActivity);
    if (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, message, static_cast<size_t>(length));
        (void)written;
    }
    ::_exit(1);
}

void GuardProcess() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int spare = ::open("/dev/null", O_RDONLY);
        if (spare >= 0 && spare != fd) {
            ::dup2(spare, fd);
            ::close(spare);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    RemoveTemporaryFilesOnSignals();
    std::set_new_handler([] { ReportOutOfMemory(); });
    std::atexit(EndedByTheRuntime);
    FitThreadsIntoAddressSpace();
}

void SetActivity(const std::string& activity) {
    std::snprintf(gActivity, sizeof gActivity, "%s", activity.c_str());
}

bool FinishStandardOutput() {
    gFinished = true;
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int error = errno;
    if (!flushFailed && !std::ferror(stdout)) return true;
    // The reason is known only when this last flush is the one that fails.
    if (flushFailed && error != 0)
        std::fprintf(stderr, "framefuse: Error writing standard output: %s\n", std::strerror(error));
    else
        std::fputs("framefuse: Error writing standard output\n", stderr);
    return false;
}
