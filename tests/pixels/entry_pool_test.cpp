// The per-block list pool: live ranges never overlap, released ranges are
// reused by requests of their capacity, and ranges larger than a chunk stay
// contiguous.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pixels/change_log.h"
#include "pixels/entry_pool.h"

namespace {

using Pool = EntryPool<ChangeLogEntry>;

struct Range {
    uint32_t offset, capacity, tag;
};

void Fill(Pool& pool, const Range& r) {
    for (uint32_t i = 0; i < r.capacity; ++i) pool.At(r.offset + i)[0] = ChangeLogEntry{r.tag, i};
}

bool Intact(const Pool& pool, const Range& r) {
    // Through one pointer: a range must be contiguous in memory.
    const ChangeLogEntry* e = pool.At(r.offset);
    for (uint32_t i = 0; i < r.capacity; ++i)
        if (e[i].frameno != r.tag || e[i].colour != i) return false;
    return true;
}

TEST(EntryPoolTest, LiveRangesKeepTheirContentThroughChurn) {
    Pool pool;
    std::vector<Range> live;
    std::srand(17);
    const uint32_t capacities[] = {1, 2, 3, 4, 8, 63, 64, 100, 8191, 8192, 8193, 20000};
    for (uint32_t tag = 0; tag < 3000; ++tag) {
        if (!live.empty() && std::rand() % 3 == 0) {
            size_t victim = size_t(std::rand()) % live.size();
            pool.Release(live[victim].offset, live[victim].capacity);
            live.erase(live.begin() + long(victim));
            continue;
        }
        uint32_t capacity = capacities[std::rand() % (tag % 50 == 0 ? 12 : 7)];
        Range r{pool.Allocate(capacity), capacity, tag};
        Fill(pool, r);
        live.push_back(r);
    }
    for (const Range& r : live) ASSERT_TRUE(Intact(pool, r)) << r.tag << " capacity " << r.capacity;
}

TEST(EntryPoolTest, ReleasedRangesServeTheNextRequestOfTheirCapacity) {
    Pool pool;
    for (uint32_t capacity : {1u, 4u, 200u, 9000u}) {
        uint32_t a = pool.Allocate(capacity);
        pool.Allocate(capacity);
        size_t reserved = pool.ReservedBytes();
        pool.Release(a, capacity);
        EXPECT_EQ(pool.Allocate(capacity), a) << capacity;
        EXPECT_EQ(pool.ReservedBytes(), reserved) << capacity;
    }
    pool.Clear();
    EXPECT_EQ(pool.ReservedBytes(), 0u);
}

TEST(EntryPoolTest, SmallListsShareChunks) {
    Pool pool;
    // 65536 one-entry lists, as a block of single-colour pixels needs:
    // exactly eight chunks of 8192 entries.
    for (int i = 0; i < 65536; ++i) pool.Allocate(1);
    EXPECT_EQ(pool.ReservedBytes(), 65536u * sizeof(ChangeLogEntry));
}

}  // namespace
