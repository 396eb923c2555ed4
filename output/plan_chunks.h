// Where the entries of mixing plans are kept: chunks of fixed room that are
// never reallocated, so that a pointer to a plan's entries holds until the
// chunks are dropped, and chunks filled by one thread can be handed to
// another owner without moving a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PlanChunks {
public:
    // Copies `length` entries in and returns where they now lie.
    const uint32_t* Append(const uint32_t* entries, uint32_t length);
    // Moves every chunk of `other` over (their buffers stay where they are).
    void Take(PlanChunks&& other);
    void Clear() { chunks_.clear(); }

private:
    // 256 KiB: a few hundred plans a chunk, so chunks are rarely made, while
    // the room left unused is a part of one chunk per thread rather than the
    // up to half of a pool that grows by doubling.
    static constexpr size_t kChunkEntries = size_t{1} << 16;
    std::vector<std::vector<uint32_t>> chunks_;
};
