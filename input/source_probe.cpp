#include "input/source_probe.h"

#include <cstdio>

#include "decode/file_signature.h"
#include "decode/gif_check.h"

SourceSummary ProbeSource(const std::string& name) {
    SourceSummary summary;
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return summary;
    const FileKind kind = KindOfFile(file);
    if (kind == FileKind::Gif) summary.frames = std::max(1u, GifImageCount(file, ~0u));
    std::fclose(file);
    return summary;
}
