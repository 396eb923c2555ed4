// Writing output files so that a target name never holds a partial file:
// data goes to a fresh temporary name in the same directory and is renamed
// into place only once it has been written and closed completely. A name
// that is a symbolic link is written through it: the file it points to is
// replaced so, in that file's directory, and the link stays. A character
// device or FIFO is written into directly, as no rename may replace it.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes to `path`. On failure prints "path: system error" on
// stderr (the perror form, naming the target, never the temporary file),
// removes the temporary file and leaves any old `path` as it was. An existing
// file that could not be opened for writing is not replaced (reported as
// that open's error); a replaced file keeps its permission bits.
// A file-size limit shows as a write error only when SIGXFSZ is ignored,
// which the program does at start. A directory, socket or block device is
// refused ("path: Is a socket").
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

// The same for a file written piece by piece, such as an animation encoded
// frame after frame: the pieces go to the temporary file, and only Commit
// puts it in place. A file not committed is removed with the object, and
// any old `path` stays as it was. Links, devices and FIFOs are treated as
// by WriteFileAtomically: a device or FIFO gets the pieces as they come,
// and while the temporary file exists a terminating signal removes it.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { Abandon(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for `path`; false (reported as
    // WriteFileAtomically reports it) when it cannot be.
    bool Open(const std::string& path);
    // Appends bytes; false once any write has failed. Nothing is printed:
    // Commit reports the first failure.
    bool Write(const void* data, size_t size);
    // Closes the temporary file and renames it over the target; false, with
    // the failure reported and the temporary removed, when anything failed.
    bool Commit();
    // Removes the temporary file without a message.
    void Abandon();
    // Whether a write has failed (Commit would report it).
    bool WriteFailed() const { return error_ != 0; }

private:
    std::string name_;       // as given, for messages
    std::string path_;       // through its links: the file replaced or the stream written
    std::string temporary_;  // empty when writing a stream
    int fd_ = -1;
    int error_ = 0;
    int listing_ = -1;       // of the temporary file, for the signal handler
    bool replacing_ = false;
    bool stream_ = false;
};

// Makes `target` a hard link to `existing`, replacing a file of that name:
// linked under a temporary name first, then renamed over the target. Both
// names go straight to the system calls, never through a shell. On failure
// nothing is printed and errno tells why; a target that is not a plain file
// (a device, a FIFO) is never replaced, and a link to something other than
// a plain file is never made (ENOTSUP).
bool ReplaceWithHardLink(const std::string& existing, const std::string& target);

