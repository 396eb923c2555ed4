// Writing output files so that a target name never holds a partial file:
// data goes to a fresh temporary name in the same directory and is renamed
// into place only once it has been written and closed completely.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes to `path`. On failure prints "path: system error" on
// stderr (the perror form, naming the target, never the temporary file),
// removes the temporary file and leaves any old `path` as it was. An existing
// file that could not be opened for writing is not replaced (reported as
// that open's error); a replaced file keeps its permission bits.
// A file-size limit shows as a write error only when SIGXFSZ is ignored,
// which the program does at start.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

// Makes `target` a hard link to `existing`, replacing a file of that name:
// linked under a temporary name first, then renamed over the target. Both
// names go straight to the system calls, never through a shell. On failure
// nothing is printed and errno tells why.
bool ReplaceWithHardLink(const std::string& existing, const std::string& target);
