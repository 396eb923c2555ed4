#include "output/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output/output_target.h"
#include "output/temporary_files.h"

namespace {

// A name in the directory of `path`, unlikely to exist; callers create it
// exclusively and retry on a clash. The name is short and does not grow with
// the target's own name, so any target name the file system accepts also
// leaves room for its temporary.
std::string TemporaryName(const std::string& path, unsigned attempt) {
    static unsigned counter = 0;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return directory + ".ff" + std::to_string(getpid()) + "." + std::to_string(counter++) + "." +
           std::to_string(attempt) + ".tmp";
}

// As perror prints it: an empty name gives the system's text alone.
void ReportError(const std::string& path, int error) {
    if (path.empty())
        std::fprintf(stderr, "%s\n", std::strerror(error));
    else
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether an existing file could be opened for writing (errno tells why
// not). Opening it without truncation leaves its contents alone.
bool MayReplace(const std::string& path) {
    const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) return false;
    ::close(probe);
    return true;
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

bool AtomicFile::Open(const std::string& name) {
    Abandon();
    name_ = name;
    error_ = 0;
    stream_ = false;
    const OutputTarget target = ResolveOutputTarget(name);
    if (target.kind == OutputTarget::Kind::Refused) {
        // In the perror form, as a failed rename over a directory says it.
        std::fprintf(stderr, "%s: Is %s\n", name.c_str(), target.what);
        return false;
    }
    path_ = target.path;
    if (target.kind == OutputTarget::Kind::Stream) {
        // A device or FIFO takes the bytes as they come; there is nothing to
        // replace and no temporary file to make.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            ReportError(name, errno);
            return false;
        }
        stream_ = true;
        return true;
    }
    const std::string& path = path_;
    // An existing file is replaced only where opening it for writing would
    // have been allowed: renaming over it needs only the directory's
    // permission, and would otherwise defeat a read-only file.
    struct stat existing;
    replacing_ = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (replacing_ && !MayReplace(path)) {
        ReportError(name, errno);
        return false;
    }
    {
        // The name is listed before the file is made and confirmed right
        // after, with the terminating signals held back from this thread, so
        // that no signal can end the run between the two and leave the file.
        const TerminatingSignalsHeld held;
        for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            temporary_ = TemporaryName(path, attempt);
            listing_ = ReserveTemporaryFile(temporary_);
            // 0666 so the finished file gets the same permissions as a plain
            // fopen(..., "wb") would give under the user's umask.
            fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            const int error = errno;
            if (fd_ >= 0) {
                ConfirmTemporaryFile(listing_);
                break;
            }
            UnlistTemporaryFile(listing_);
            listing_ = -1;
            errno = error;
            if (errno != EEXIST) break;
        }
    }
    if (fd_ < 0) {
        temporary_.clear();
        ReportError(name, errno);
        return false;
    }
    // The replacement keeps the permission bits of the file it replaces, as
    // writing into the old file would have.
    if (replacing_ && ::fchmod(fd_, existing.st_mode & 07777) != 0) error_ = errno;
    return true;
}

bool AtomicFile::Write(const void* data, size_t size) {
    if (fd_ < 0 || error_ != 0) return false;
    if (!WriteAll(fd_, data, size)) error_ = errno;
    return error_ == 0;
}

bool AtomicFile::Commit() {
    if (fd_ < 0) return false;
    int error = error_;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (!stream_) {
        if (error == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
        if (error != 0) ::unlink(temporary_.c_str());
        UnlistTemporaryFile(listing_);
        listing_ = -1;
        temporary_.clear();
    }
    if (error != 0) {
        ReportError(name_, error);
        return false;
    }
    return true;
}

void AtomicFile::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    UnlistTemporaryFile(listing_);
    listing_ = -1;
    temporary_.clear();
}

bool WriteFileAtomically(const std::string& name, const void* data, size_t size) {
    AtomicFile file;
    if (!file.Open(name)) return false;
    file.Write(data, size);
    return file.Commit();
}

bool ReplaceWithHardLink(const std::string& existingName, const std::string& targetName) {
    // Already the same file: rename() would then do nothing and leave the
    // temporary link behind. Names differ for one file when an earlier link
    // of this run already joined them (two animations sharing file names).
    if (existingName == targetName || SameFile(existingName, targetName)) return true;
    // Both names through their links: the link goes to the file itself, and
    // it replaces the file a link of the target's name points to.
    const OutputTarget existing = ResolveOutputTarget(existingName);
    const OutputTarget target = ResolveOutputTarget(targetName);
    struct stat st;
    if (existing.kind != OutputTarget::Kind::File || target.kind != OutputTarget::Kind::File ||
        (::stat(existing.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
        errno = ENOTSUP;
        return false;
    }
    struct stat old;
    if (::stat(target.path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && !MayReplace(target.path)) return false;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = TemporaryName(target.path, attempt);
        int slot = -1;
        bool linked;
        {
            const TerminatingSignalsHeld held;
            slot = ReserveTemporaryFile(temporary);
            linked = ::link(existing.path.c_str(), temporary.c_str()) == 0;
            const int error = errno;
            if (linked) {
                ConfirmTemporaryFile(slot);
            } else {
                UnlistTemporaryFile(slot);
            }
            errno = error;
        }
        if (linked) {
            const bool renamed = ::rename(temporary.c_str(), target.path.c_str()) == 0;
            const int error = errno;
            if (!renamed) ::unlink(temporary.c_str());
            UnlistTemporaryFile(slot);
            errno = error;
            return renamed;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}
