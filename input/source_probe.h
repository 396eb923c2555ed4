// What is known of an input file before its frames are decoded: how many
// frames it holds at most, and for a video a line describing it. Read from
// the file's signature and headers only, in a moment per file.
#pragma once

#include <cstdint>
#include <string>

struct SourceSummary {
    uint64_t frames = 1;         // at most; one for a still image and for a file that cannot be read
    bool framesKnown = true;     // false for a video whose container does not say
    std::string description;     // for a video: codec, size, frame rate and frame count
};

SourceSummary ProbeSource(const std::string& name);
