#include "core/side_thread.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

// Work after work on the same thread: each one's results are there once it
// is waited for, and its parallel loops get the team the caller had.
TEST(SideThread, RunsEachWorkWithTheCallersTeamUntilWaitedFor) {
    const int threads = omp_get_max_threads();
    SideThread side;
    side.Wait();  // nothing started: returns at once
    EXPECT_FALSE(side.running());
    for (const int team : {3, 2, 3}) {
        omp_set_num_threads(team);
        std::vector<int> ran(64, 0);
        int seenTeam = 0;
        side.Start([&] {
            seenTeam = omp_get_max_threads();
#pragma omp parallel for
            for (int i = 0; i < 64; ++i) ran[i] += i;
        });
        EXPECT_TRUE(side.running());
        side.Wait();
        EXPECT_FALSE(side.running());
        EXPECT_EQ(seenTeam, team);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(ran[i], i);
    }
    omp_set_num_threads(threads);
}

// What the work throws reaches the caller once, at its wait; the thread
// goes on taking work.
TEST(SideThread, ThrowsWhatTheWorkThrewAtItsWait) {
    SideThread side;
    side.Start([] { throw std::runtime_error("no room"); });
    EXPECT_THROW(side.Wait(), std::runtime_error);
    side.Wait();
    std::atomic<bool> done{false};
    side.Start([&] { done = true; });
    EXPECT_NO_THROW(side.Wait());
    EXPECT_TRUE(done);
}

// The caller's own part beside the work: the work is done when WaitAfter
// returns or throws, and what the caller's part threw wins over what the
// work threw.
TEST(SideThread, WaitAfterWaitsForTheWorkAlsoWhenTheCallersPartThrows) {
    SideThread side;
    std::atomic<bool> done{false};
    side.Start([&] {
        for (volatile int i = 0; i < 2000000; ++i) {
        }
        done = true;
        throw std::runtime_error("work");
    });
    EXPECT_THROW(side.WaitAfter([] { throw std::logic_error("mine"); }), std::logic_error);
    EXPECT_TRUE(done);
    EXPECT_FALSE(side.running());
    int mine = 0;
    side.Start([&] { done = false; });
    EXPECT_NO_THROW(side.WaitAfter([&] { mine = 1; }));
    EXPECT_FALSE(done);
    EXPECT_EQ(mine, 1);
}

}  // namespace
