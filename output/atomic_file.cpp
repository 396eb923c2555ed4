#include "output/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A name beside `path`, unlikely to exist; callers create it exclusively and
// retry on a clash.
std::string TemporaryName(const std::string& path, unsigned attempt) {
    static unsigned counter = 0;
    return path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++) + "." +
           std::to_string(attempt);
}

void ReportError(const std::string& path, int error) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(path, attempt);
        // 0666 so the finished file gets the same permissions as a plain
        // fopen(..., "wb") would give under the user's umask.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        ReportError(path, errno);
        return false;
    }
    int error = 0;
    if (!WriteAll(fd, data, size)) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        ReportError(path, error);
        return false;
    }
    return true;
}

bool ReplaceWithHardLink(const std::string& existing, const std::string& target) {
    if (existing == target) return true;  // already the same file
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = TemporaryName(target, attempt);
        if (::link(existing.c_str(), temporary.c_str()) == 0) {
            if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
            ::unlink(temporary.c_str());
            return false;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}
