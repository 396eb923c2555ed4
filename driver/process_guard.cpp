#include "driver/process_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "output/temporary_files.h"

namespace {

// Kept in a fixed buffer: the handler must not need memory itself.
char gActivity[600] = "starting";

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
}

void SetActivity(const std::string& activity) {
    std::snprintf(gActivity, sizeof gActivity, "%s", activity.c_str());
}

bool FinishStandardOutput() {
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
