/*
 * Checks up front whether a save could write its files, printing the problems it finds to stderr
 * and returning false if there are any. The format check comes first and ends the run of checks at
 * its first failure. Otherwise every output name is expanded once, which collects the names and
 * the directories their files really go to, and the directories are tested afterwards. The name
 * checks carry on after a problem, so that one call can report problems of different kinds, each
 * kind once.
 */
#include "export/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "export/animation_formats.h"
#include "output/output_target.h"

namespace {

// "out/a.png" gives "out" and "a.png" gives ".". For "/a.png" the cut at position 0 would leave an
// empty string, so the root is returned by itself.
std::string DirectoryOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

// The longest component the file system takes in `directory`, or 0 when it
// cannot be asked.
size_t LongestComponent(const std::string& directory) {
    // pathconf gives -1 both on an error and where there is no limit; either becomes 0, which
    // makes the caller skip the length test.
    const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 0;
}

// A component of exactly `limit` bytes passes. With "ab/cde" and limit 2, "ab" passes in the loop
// and "cde", which no slash ends, is caught by the last line (6 - 3 = 3).
bool HasComponentLongerThan(const std::string& name, size_t limit) {
    size_t start = 0;
    for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
        if (slash - start > limit) return true;
    return name.size() - start > limit;
}

// The first test that fails decides the reason printed. ENOTDIR is set by hand because stat
// succeeded and left no errno; creating a file needs both write and search permission on the
// directory.
bool CheckDirectory(const std::string& directory) {
    struct stat st;
    int error = 0;
    if (::stat(directory.c_str(), &st) != 0) error = errno;
    else if (!S_ISDIR(st.st_mode)) error = ENOTDIR;
    else if (::access(directory.c_str(), W_OK | X_OK) != 0) error = errno;
    if (error == 0) return true;
    std::fprintf(stderr, "framefuse: Cannot write into output directory %s: %s\n", directory.c_str(),
                 std::strerror(error));
    return false;
}

// Whether each method's files can hold what it writes.
bool CheckFormats(const OutputPlan& plan, const OutputSettings& settings, CanvasExtent least) {
    const auto& pad = settings.Padding;
    // The cast makes the whole sum 64 bits wide, so large margins cannot wrap round to a size that
    // seems to fit.
    const unsigned long long width = least.width + static_cast<unsigned long long>(pad.left) + pad.right;
    const unsigned long long height = least.height + static_cast<unsigned long long>(pad.top) + pad.bottom;
    for (const MethodOutput& output : plan.outputs) {
        const FileFormatRow& format = FileFormatOf(output.format);
        const std::string name = plan.FileName(output, 0);
        if (output.oneFile && !AnimationEncoderOf(output.format)) {
            std::fprintf(stderr,
                         "framefuse: %s: %s cannot hold an animation; end the name in .gif or .webp for one "
                         "animated file, or put the frame number (%%1$04u) into it for numbered files\n",
                         name.c_str(), format.name);
            return false;
        }
        // The margins alone may be too large, and the forced motions tell
        // the least the frames span. A size that only the frames will tell
        // is checked when the pictures are saved.
        if (width > format.maxSide || height > format.maxSide) {
            std::fprintf(stderr,
                         "framefuse: %s: the pictures will be at least %llux%llu pixels with their margins, larger "
                         "than %s can hold (at most %lu pixels a side)\n",
                         name.c_str(), width, height, format.name, format.maxSide);
            return false;
        }
    }
    return true;
}

}  // namespace

bool CheckOutputFiles(const OutputPlan& plan, const OutputSettings& settings, unsigned frameCount,
                      CanvasExtent least) {
    if (frameCount == 0) return true;
    if (!CheckFormats(plan, settings, least)) return false;
    // Every name of the run, with the method that writes it, in saving order.
    std::map<std::string, PixelMethod> owners;
    // A set, so a directory shared by thousands of files is tested and reported once.
    std::set<std::string> directories;
    bool ok = true;
    bool collisionReported = false, lengthReported = false, kindReported = false;
    for (const MethodOutput& output : plan.outputs) {
        const unsigned count = output.Files(frameCount);
        for (unsigned number = 0; number < count; ++number) {
            bool cut = false;
            const std::string name = plan.FileName(output, number, &cut);
            if (cut && !lengthReported) {
                std::fprintf(stderr, "framefuse: Output file name too long: %s...\n", name.c_str());
                lengthReported = true;
                ok = false;
            }
            // The emplace must stay left of the &&: names are still recorded after a collision was
            // reported, and the length test below reads them. A name already present is not
            // inserted again, which is how the duplicate shows.
            if (!owners.emplace(name, output.method).second && !collisionReported) {
                std::fprintf(stderr, "framefuse: Output pattern %s gives two pictures the same file name: %s\n",
                             plan.pattern.c_str(), name.c_str());
                collisionReported = true;
                ok = false;
            }
            // Whatever its directory, a name that is or leads to a
            // directory can never take a picture.
            if (NamesNoFile(name)) {
                if (!kindReported)
                    std::fprintf(stderr,
                                 "framefuse: Output file name \"%s\" names no file: it must not be empty nor "
                                 "end in \"/\", \".\" or \"..\"\n",
                                 name.c_str());
                // Shared with refused targets below: whichever comes first is the only one
                // printed, though both make the result false.
                kindReported = true;
                ok = false;
                continue;
            }
            // Through a link the picture goes into the directory of the
            // file it points to.
            const OutputTarget target = ResolveOutputTarget(name);
            if (target.kind == OutputTarget::Kind::Refused) {
                if (!kindReported) ReportRefusedTarget(name, target);
                kindReported = true;
                ok = false;
                continue;
            }
            directories.insert(DirectoryOf(target.path));
        }
    }
    for (const std::string& directory : directories) {
        // A directory that fails is not asked for its limit, but the remaining ones are still
        // tested, each with its own message.
        if (!CheckDirectory(directory)) {
            ok = false;
            continue;
        }
        const size_t limit = LongestComponent(directory);
        // A name already reported as too long, here or while the names were expanded, ends the
        // length test for all directories, not their access test.
        if (limit == 0 || lengthReported) continue;
        for (const auto& entry : owners) {
            // Limits can differ between file systems, so a name is measured only against the
            // directory it stands in.
            if (DirectoryOf(entry.first) == directory && HasComponentLongerThan(entry.first, limit)) {
                std::fprintf(stderr, "framefuse: %s: %s\n", entry.first.c_str(), std::strerror(ENAMETOOLONG));
                lengthReported = true;
                ok = false;
                break;
            }
        }
    }
    return ok;
}
