/*
 * Opens a file once and derives its frame count, plus a description for a video; a file that
 * cannot be opened or decoded keeps the defaults of one known frame.
 */
#include "input/source_probe.h"

#include <algorithm>
#include <cstdio>

#include "decode/file_signature.h"
#include "decode/gif_check.h"
#ifdef FF_WITH_VIDEO
#include "decode/video_decoder.h"
#endif

SourceSummary ProbeSource(const std::string& name) {
    SourceSummary summary;
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return summary;
    const FileKind kind = KindOfFile(file);
    // A count of 0 becomes 1, so the summary keeps at least one frame.
    if (kind == FileKind::Gif) summary.frames = std::max(1u, GifImageCount(file, ~0u));
#ifdef FF_WITH_VIDEO
    if (kind == FileKind::Video) {
        VideoDecoder video;
        StreamDamage damage;
        if (video.Open(file, damage, false)) {
            const VideoInfo& info = video.info();
            // A negative count means the container gives none.
            summary.framesKnown = info.frames >= 0;
            // Where the container does not count them, the duration tells
            // about how many there are.
            const int64_t frames = summary.framesKnown ? info.frames : info.estimatedFrames;
            // Clamped while still signed: -1 becomes 1, where casting first would give a huge
            // count.
            summary.frames = static_cast<uint64_t>(std::max<int64_t>(1, frames));
            char rate[32] = "unknown frame rate";
            if (info.frameRate > 0) std::snprintf(rate, sizeof rate, "%.5g frames per second", info.frameRate);
            summary.description = info.codec + ", " + std::to_string(info.width) + "x" +
                                  std::to_string(info.height) + ", " + rate;
            if (summary.framesKnown) summary.description += ", " + std::to_string(info.frames) + " frames";
        }
    }
#endif
    // The decoder's scope has ended, so it never outlives its open file.
    std::fclose(file);
    return summary;
}
