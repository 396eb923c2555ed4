#include "export/numbered_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output/atomic_file.h"

void NumberedFiles::Add(std::vector<uint32_t>& picture, unsigned frameIndex, ImageMaker& images) {
    const MethodOutput& output = *run_.output;
    const std::string fileName = plan_.FileName(output, frameIndex);
    // Printed by the writer, in turn with the files before it.
    char line[64];
    std::snprintf(line, sizeof line, ": (%d,%d)-(%d,%d)\n", 0, 0, run_.width, run_.height);
    std::string message = fileName + line;

    // A frame equal to the previous one is stored as a link to its file.
    // Not with temporal dithering or a transformation, where equal canvas
    // pictures can still give different images.
    if (!run_.equalPicturesEqualImages || !output.animated) {
        Write(picture.data(), frameIndex, images, std::move(message), fileName);
        return;
    }
    bool repeated = !lastSavedName_.empty() && picture == lastSavedPixels_;
    bool linked = false;
    if (repeated) {
        // The file linked to must be in place, and the lines of the
        // frames before printed.
        writer_.Wait();
        // An older file may still stand under the name whose write
        // failed: the frame must not become a link to it.
        if (writer_.lastFailed()) {
            lastSavedName_.clear();
            repeated = false;
        }
    }
    if (repeated) {
        std::fputs(message.c_str(), stderr);
        message.clear();
        std::fprintf(stderr, "->link (%u,%u)\n", static_cast<unsigned>(picture.size()),
                     static_cast<unsigned>(picture.size()));
        linked = ReplaceWithHardLink(lastSavedName_, fileName);
        // Some file systems have no hard links, and the previous file may
        // be missing: the frame is then stored as a file of its own.
        if (!linked)
            std::fprintf(stderr, "framefuse: Warning: cannot link %s to %s: %s; writing it as a file\n",
                         fileName.c_str(), lastSavedName_.c_str(), std::strerror(errno));
        std::fflush(stderr);
    }
    lastSavedPixels_ = std::move(picture);
    lastSavedName_ = fileName;
    if (linked) return;
    Write(lastSavedPixels_.data(), frameIndex, images, std::move(message), fileName);
}

// A GIF's palette image is made before it is handed over rather than by the
// writer: it is a quarter of the truecolour picture, so several can be
// encoded at once for the memory of one truecolour picture.
void NumberedFiles::Write(const uint32_t* picture, unsigned frameIndex, ImageMaker& images, std::string message,
                          const std::string& fileName) {
    writer_.MakeRoom(images.MakesTrueColour());
    writer_.Start(std::move(message), images.Make(picture, frameIndex), run_.output->format, fileName);
}
