// One input file as a sequence of frames. A still image is a source of one
// frame, an animated GIF or a video of many; the reader numbers the frames
// of all sources in turn, so nothing above it counts files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "decode/image_decode.h"
#include "input/frame_buffer.h"

struct Frame {
    FrameBuffer pixels;
    FrameSize size;
    bool lossy = false;  // colours kept only approximately (JPEG, a video in YUV)
};

// How a source ended, or why it gave nothing.
enum class SourceOutcome {
    Decoded,       // the frame is there; at the end of a source: it ended cleanly
    OpenFailed,    // the file cannot be opened (`openError`)
    Damaged,       // truncated or corrupt where the frame would be (`failure`)
    Unrecognized,  // none of the formats the program reads
    NoVideo,       // a video container without a video stream
    NoVideoSupport,  // a video, and this build reads none
    TooLarge,      // its header announces more than the memory could hold (`tooLarge`)
};

struct SourceProblem {
    SourceOutcome outcome = SourceOutcome::Decoded;
    int openError = 0;      // errno of the failed open
    DecodeFailure failure;  // why a damaged frame was refused
    // Damaged before any frame could be read: the headers of an animation
    // or a video. Reported as a damaged file rather than a damaged frame.
    bool atStart = false;
    std::string tooLarge;  // "WxH pixels need about 17.6 GB, more than the 2.0 GB there is"
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Decodes the next frame into `frame`. False at the end of the file or
    // where it can be read no further; problem() then tells which. Not
    // called again after it returned false.
    virtual bool Next(Frame& frame) = 0;
    // A still image: one frame at most, decoded without reading anything
    // of the files after it, so that those may be decoded side by side.
    virtual bool StillImage() const { return false; }
    // Decoding it writes nothing on the standard error or output, so it may
    // go on while the run prints its start-up messages.
    virtual bool Silent() const { return false; }
    const SourceProblem& problem() const { return problem_; }

protected:
    SourceProblem problem_;
};

// Opens the file and picks the source its first bytes call for. Never null:
// a file that cannot be opened or read gives a source whose first Next
// fails with the reason. `placedBytesPerPixel` is what placing a frame adds
// per pixel of it (see ImageFileSource).
std::unique_ptr<FrameSource> OpenFrameSource(const std::string& name, unsigned placedBytesPerPixel = 0);
