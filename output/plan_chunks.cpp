/*
 * Stores runs of entries in reserved buffers and hands out pointers into them.
 */
#include "output/plan_chunks.h"

#include <algorithm>
#include <iterator>

const uint32_t* PlanChunks::Append(const uint32_t* entries, uint32_t length) {
    // A run is never split: if the last chunk lacks room, a new one is opened, large enough even
    // for a run above kChunkEntries. The insert therefore never reallocates.
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < length) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max<size_t>(kChunkEntries, length));
    }
    std::vector<uint32_t>& chunk = chunks_.back();
    const size_t at = chunk.size();
    chunk.insert(chunk.end(), entries, entries + length);
    return chunk.data() + at;
}

void PlanChunks::Take(PlanChunks&& other) {
    // Moving a vector keeps its buffer, so pointers into it stay valid.
    chunks_.insert(chunks_.end(), std::make_move_iterator(other.chunks_.begin()),
                   std::make_move_iterator(other.chunks_.end()));
    other.chunks_.clear();
}
