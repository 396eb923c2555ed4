// What an output file name refers to before anything is written to it.
//
// Writing a picture replaces the file of its name by renaming a finished
// temporary file over it. That is right for a plain file and wrong for
// everything else: a symbolic link would be replaced by a file instead of
// its target getting the picture, and a device node or FIFO by a plain
// file. So a name is first followed through its links and the thing it
// finally names decides how the picture gets there.
#pragma once

#include <string>

struct OutputTarget {
    enum class Kind {
        File,      // a plain file, or nothing yet: written through a temporary file
        Stream,    // a character device or FIFO: written into directly
        Refused,   // a directory, socket or block device: never written
    };
    Kind kind = Kind::File;
    // The name after following every symbolic link; the temporary file goes
    // into this name's directory. The name itself when it is no link.
    std::string path;
    // For Refused: what stands there ("a directory").
    const char* what = "";
};

// Follows `name` through symbolic links (relative ones from the directory of
// the link) to what it finally names, which need not exist. A chain that
// does not end (a loop) leaves the last name reached, whose write then fails
// with the system's reason.
OutputTarget ResolveOutputTarget(const std::string& name);

// "framefuse: Output file <name> is a directory, not a file, a character
// device or a FIFO", for a Refused target.
void ReportRefusedTarget(const std::string& name, const OutputTarget& target);

// Whether no file can ever have this name: it is empty or its last part is
// empty ("sub/"), "." or "..", all of which name a directory.
bool NamesNoFile(const std::string& name);
