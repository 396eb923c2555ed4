/*
 * Runs through the conditions for writing a map in a fixed order and stops at the first that
 * fails, which prints its own message to stderr. A plan without a still method passes before
 * anything on disk is looked at. After that come Leaflet's script, then the target directory: its
 * parent if it is missing, otherwise its type, its permissions and its contents. Nothing is
 * created or changed here, and no state is kept for later.
 */
#include "export/zoomable_check.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const char LeafletDirectory[] = "/usr/share/javascript/leaflet";

namespace {

// The first name in the directory other than . and .., or "" when empty.
// False when it cannot be listed.
bool FirstEntry(const std::string& directory, std::string* entry) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return false;
    entry->clear();
    // Even a new directory lists . and .., in no fixed order, so both are skipped wherever they
    // turn up. Hidden files do count as entries.
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        *entry = e->d_name;
        break;
    }
    closedir(dir);
    return true;
}

}  // namespace

bool HasStillOutput(const OutputPlan& plan) {
    for (const MethodOutput& output : plan.outputs)
        if (!output.animated) return true;
    return false;
}

bool CheckZoomableDirectory(const std::string& directory, const OutputPlan& plan) {
    if (!HasStillOutput(plan)) {
        std::fprintf(stderr, "framefuse: Warning: no still pixel method requested, no zoomable map is written to %s\n",
                     directory.c_str());
        return true;
    }
    const std::string leaflet = std::string(LeafletDirectory) + "/leaflet.js";
    if (access(leaflet.c_str(), R_OK) != 0) {
        std::fprintf(stderr,
                     "framefuse: Leaflet, which the zoomable map's page needs, is missing: %s: %s "
                     "(Debian package libjs-leaflet)\n",
                     leaflet.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    if (stat(directory.c_str(), &st) != 0) {
        // ENOENT alone means that the directory may still be made; other errors, such as a path
        // component that is a file, end the check.
        if (errno != ENOENT) {
            std::fprintf(stderr, "framefuse: Zoomable map directory %s: %s\n", directory.c_str(), std::strerror(errno));
            return false;
        }
        // Made at the end, inside a directory that must be writable now.
        const size_t slash = directory.find_last_of('/');
        // "maps" gives ".", "/maps" gives "/" and "out/maps" gives "out".
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
        // Adding an entry to a directory takes both write and search permission on it.
        if (access(parent.c_str(), W_OK | X_OK) != 0) {
            std::fprintf(stderr, "framefuse: Zoomable map directory %s cannot be made: %s: %s\n", directory.c_str(),
                         parent.c_str(), std::strerror(errno));
            return false;
        }
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "framefuse: Zoomable map directory %s is not a directory\n", directory.c_str());
        return false;
    }
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        std::fprintf(stderr, "framefuse: Zoomable map directory %s is not writable: %s\n", directory.c_str(),
                     std::strerror(errno));
        return false;
    }
    // Tiles left from another map would show through where this one has
    // none, as empty tiles are not written.
    std::string entry;
    // FirstEntry returns straight after a failed opendir, so errno still holds its reason for the
    // message. A directory that is writable but not readable ends up here.
    if (!FirstEntry(directory, &entry)) {
        std::fprintf(stderr, "framefuse: Zoomable map directory %s: %s\n", directory.c_str(), std::strerror(errno));
        return false;
    }
    if (!entry.empty()) {
        std::fprintf(stderr, "framefuse: Zoomable map directory %s is not empty (holds %s); give a new or empty one\n",
                     directory.c_str(), entry.c_str());
        return false;
    }
    return true;
}
