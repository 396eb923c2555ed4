// The run-length map of forced motions: each row applies a series of
// assignments to an empty map and lists the entries that must remain.
#include <gtest/gtest.h>

#include <map>

#include "core/forced_alignments.h"

namespace {

// Checks a map in which an entry holds from its key up to the next key, and an automatic entry
// marks where forcing stops. The parameterised cases replay assignments over half-open ranges,
// first included and end not, and compare the complete entry list, so a redundant entry fails just
// as a lost one does. A separate test then looks up single positions.
struct Assign {
    unsigned first, end;
    int dx, dy;
};

// An expected entry; automatic entries carry no value.
struct Entry {
    unsigned key;
    bool automatic;
    int dx, dy;
};

struct AssignCase {
    const char* name;
    std::vector<Assign> assigns;
    std::vector<Entry> expected;
};

class AssignTable : public testing::TestWithParam<AssignCase> {};

TEST_P(AssignTable, KeepsTheMapMinimal) {
    ForcedAlignments map;
    for (const Assign& a : GetParam().assigns) map.assign(a.first, a.end, a.dx, a.dy);
    std::vector<Entry> actual;
    // Automatic entries are copied with zero offsets, so whatever the map stores in them cannot
    // fail the comparison.
    for (const auto& [key, e] : map.entries())
        actual.push_back(e.automatic ? Entry{key, true, 0, 0} : Entry{key, false, e.dx, e.dy});
    // The loop indexes the expected list by the actual size, so a difference in length has to end
    // the test here.
    ASSERT_EQ(actual.size(), GetParam().expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        const Entry& want = GetParam().expected[i];
        EXPECT_EQ(actual[i].key, want.key) << "entry " << i;
        EXPECT_EQ(actual[i].automatic, want.automatic) << "entry " << i;
        EXPECT_EQ(actual[i].dx, want.dx) << "entry " << i;
        EXPECT_EQ(actual[i].dy, want.dy) << "entry " << i;
    }
}

// They keep the rows below short: {0, V, 3, 0} forces 3, 0 from key 0 on, and {10, A, 0, 0} ends
// it at 10.
const bool A = true, V = false;

// In SplitInsideRun the entry at 6 brings back the 3, 0 of the run that was cut at 5. In
// ContinuesThroughAnEqualRunAtItsEnd the new 2, 2 meets the same value at 10, so key 10 must
// vanish.
INSTANTIATE_TEST_SUITE_P(
    Runs, AssignTable,
    testing::Values(
        AssignCase{"OnEmpty", {{0, 10, 3, 0}}, {{0, V, 3, 0}, {10, A, 0, 0}}},
        AssignCase{"AdjacentSameValueMerges", {{0, 10, 3, 0}, {10, 20, 3, 0}}, {{0, V, 3, 0}, {20, A, 0, 0}}},
        AssignCase{"SplitInsideRun",
                   {{0, 10, 3, 0}, {5, 6, 1, 1}},
                   {{0, V, 3, 0}, {5, V, 1, 1}, {6, V, 3, 0}, {10, A, 0, 0}}},
        AssignCase{"SameValueInsideRunChangesNothing", {{0, 10, 3, 0}, {5, 6, 3, 0}}, {{0, V, 3, 0}, {10, A, 0, 0}}},
        AssignCase{"OverlapsTheEndOfARun",
                   {{0, 10, 3, 0}, {8, 12, 1, 1}},
                   {{0, V, 3, 0}, {8, V, 1, 1}, {12, A, 0, 0}}},
        AssignCase{"ContinuesThroughAnEqualRunAtItsEnd",
                   {{0, 10, 1, 1}, {10, 20, 2, 2}, {5, 10, 2, 2}},
                   {{0, V, 1, 1}, {5, V, 2, 2}, {20, A, 0, 0}}},
        AssignCase{"DetachedRunLater",
                   {{0, 10, 3, 0}, {20, 30, 0, 4}},
                   {{0, V, 3, 0}, {10, A, 0, 0}, {20, V, 0, 4}, {30, A, 0, 0}}},
        AssignCase{"BeforeAllEntries",
                   {{20, 30, 0, 4}, {0, 5, 3, 0}},
                   {{0, V, 3, 0}, {5, A, 0, 0}, {20, V, 0, 4}, {30, A, 0, 0}}},
        AssignCase{"CoversEverything", {{5, 6, 1, 1}, {8, 9, 2, 2}, {0, 100, 7, 7}}, {{0, V, 7, 7}, {100, A, 0, 0}}},
        AssignCase{"EmptyRangeForcesNothing", {{4, 4, 1, 1}}, {}}),
    [](const testing::TestParamInfo<AssignCase>& info) { return std::string(info.param.name); });

TEST(ForcedAlignments, LookupTakesTheGreatestKeyNotAbove) {
    ForcedAlignments map;
    // Leaves a forced entry at 2 and an automatic one at 5. Position 1 lies before both and finds
    // nothing, 4 falls back to key 2, and 5 and 500 both reach key 5.
    map.assign(2, 5, 3, 0);
    EXPECT_FALSE(map.lookup(1).has_value());
    ASSERT_TRUE(map.lookup(4).has_value());
    EXPECT_FALSE(map.lookup(4)->automatic);
    EXPECT_EQ(map.lookup(4)->dx, 3);
    ASSERT_TRUE(map.lookup(5).has_value());
    EXPECT_TRUE(map.lookup(500)->automatic);
}

}  // namespace
