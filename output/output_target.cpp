/*
 * Decides from the file system how an output name may be written. ResolveOutputTarget follows
 * links with lstat and readlink until it meets something that is no link, then sorts that into
 * file, stream or refused; ReportRefusedTarget words the last case. NamesNoFile looks at the text
 * of the name alone.
 */
#include "output/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <vector>

namespace {

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int MaxLinks = 40;

// Keeps the slash, so a link's text can be appended directly: "out/a.gif" gives "out/", "a.gif"
// gives "".
std::string Directory(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Null means the mode is not refused.
const char* Refusal(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    // Writing a picture over a disk is never what was meant.
    if (S_ISBLK(mode)) return "a block device";
    return nullptr;
}

}  // namespace

OutputTarget ResolveOutputTarget(const std::string& name) {
    OutputTarget target;
    target.path = name;
    for (int hop = 0; hop <= MaxLinks; ++hop) {
        struct stat st;
        // Missing or out of reach: the write reports why, if it fails.
        if (::lstat(target.path.c_str(), &st) != 0) return target;
        if (!S_ISLNK(st.st_mode)) {
            if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
                target.kind = OutputTarget::Kind::Stream;
            } else if (const char* what = Refusal(st.st_mode)) {
                target.kind = OutputTarget::Kind::Refused;
                target.what = what;
            }
            return target;
        }
        // readlink adds no terminator, so the string is built from the returned length.
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t length = ::readlink(target.path.c_str(), link.data(), link.size() - 1);
        if (length < 0) return target;
        const std::string to(link.data(), static_cast<size_t>(length));
        // A link "out/last.gif" holding "a/b.gif" leads to "out/a/b.gif".
        target.path = to[0] == '/' ? to : Directory(target.path) + to;
    }
    // Too many links: the kind is still File.
    return target;
}

void ReportRefusedTarget(const std::string& name, const OutputTarget& target) {
    std::fprintf(stderr, "framefuse: Output file %s is %s, not a file, a character device or a FIFO\n",
                 name.c_str(), target.what);
}

bool NamesNoFile(const std::string& name) {
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    return last.empty() || last == "." || last == "..";
}
