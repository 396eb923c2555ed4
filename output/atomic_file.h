// Writing output files so that a target name never holds a partial file:
// data goes to a fresh temporary name in the same directory and is renamed
// into place only once it has been written and closed completely.
// Layer: output/ uses input/, palette/, dither/, color/ and core/.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes to `path`. On failure prints "path: system error" on
// stderr (the perror form, naming the target, never the temporary file),
// removes the temporary file and leaves any old `path` as it was.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

// Makes `target` a hard link to `existing`, replacing a file of that name:
// linked under a temporary name first, then renamed over the target. Both
// names go straight to the system calls, never through a shell.
bool ReplaceWithHardLink(const std::string& existing, const std::string& target);
