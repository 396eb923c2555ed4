// Choosing the source for a file from its signature.
#include <cerrno>
#include <cstdio>

#include "decode/file_signature.h"
#include "decode/gif_animation.h"
#include "decode/gif_check.h"
#include "input/frame_source.h"
#include "input/image_file_source.h"
#include "input/stream_source.h"
#ifdef FF_WITH_VIDEO
#include "input/video_source.h"
#endif

namespace {

// A file that gives no frame at all, for a reason known when it is opened.
class FailedSource : public FrameSource {
public:
    explicit FailedSource(const SourceProblem& problem) { problem_ = problem; }
    bool Next(Frame&) override { return false; }
    bool StillImage() const override { return true; }
};

}  // namespace

std::unique_ptr<FrameSource> OpenFrameSource(const std::string& name, unsigned placedBytesPerPixel) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        SourceProblem problem;
        problem.outcome = SourceOutcome::OpenFailed;
        problem.openError = errno;
        return std::make_unique<FailedSource>(problem);
    }
    const FileKind kind = KindOfFile(file);
    // A GIF of one image is read by the image library as any still image;
    // only an animation is composited frame by frame.
    if (kind == FileKind::Gif && GifImageCount(file, 2) >= 2)
        return std::make_unique<StreamSource<GifAnimation>>(file, "GIF file");
    if (kind == FileKind::Video) {
#ifdef FF_WITH_VIDEO
        return std::make_unique<VideoSource>(file);
#else
        std::fclose(file);
        SourceProblem problem;
        problem.outcome = SourceOutcome::NoVideoSupport;
        return std::make_unique<FailedSource>(problem);
#endif
    }
    return std::make_unique<ImageFileSource>(file, kind, placedBytesPerPixel);
}
