// Temporary files listed for removal on a terminating signal: each case runs
// in a child process, which the signal ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "output/temporary_files.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

// Runs `body` in a child and returns its wait status.
template <class Body>
int InChild(Body body) {
    // Handlers set and files listed in the child stay there, so the test process keeps its own
    // signal handling.
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        // Without this the child would return into the test and run the rest of the suite a second
        // time. _exit also skips the exit handlers inherited from the parent.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void Touch(const std::string& path) { std::ofstream(path) << "partial"; }

TEST(TemporaryFiles, ATerminatingSignalRemovesTheListedFilesAndEndsTheProcess) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        const std::string listed = dir.file(".ff.tmp"), done = dir.file(".ff.done.tmp"), older = dir.file("map.png");
        Touch(older);
        const int status = InChild([&] {
            // The child inherits how its parent treats the signal. Were it ignored there, it would
            // stay ignored, as the next test shows, and raise would do nothing.
            std::signal(signal, SIG_DFL);
            RemoveTemporaryFilesOnSignals();
            Touch(listed);
            ListTemporaryFile(listed);
            Touch(done);  // renamed into place already: no longer listed
            UnlistTemporaryFile(ListTemporaryFile(done));
            raise(signal);
        });
        // The process must die of the signal itself; a handler that merely exited would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
        EXPECT_FALSE(testsupport::FileExists(listed)) << signal;
        EXPECT_TRUE(testsupport::FileExists(done)) << signal;
        EXPECT_EQ(testsupport::ReadFile(older), "partial") << signal;
    }
}

TEST(TemporaryFiles, ASignalIgnoredAtStartStaysIgnored) {
    TempDir dir;
    const std::string listed = dir.file(".ff.tmp");
    const int status = InChild([&] {
        std::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
        RemoveTemporaryFilesOnSignals();
        Touch(listed);
        ListTemporaryFile(listed);
        raise(SIGHUP);
    });
    // raise returns when the signal is ignored, so the child reaches _exit(0).
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(testsupport::FileExists(listed));
}

TEST(TemporaryFiles, EveryListingIsRemovedAndAFreedOneIsReused) {
    TempDir dir;
    std::vector<int> listings;
    for (int i = 0; i < 3; ++i) {
        Touch(dir.file(std::to_string(i)));
        listings.push_back(ListTemporaryFile(dir.file(std::to_string(i))));
        ASSERT_GE(listings.back(), 0);
    }
    UnlistTemporaryFile(listings[1]);
    // The listing just given up is handed out again under the same number.
    EXPECT_EQ(ListTemporaryFile(dir.file("1")), listings[1]);
    // Given up once more, so that file 1 survives the removal below.
    UnlistTemporaryFile(listings[1]);
    RemoveTemporaryFiles();
    EXPECT_FALSE(testsupport::FileExists(dir.file("0")));
    EXPECT_TRUE(testsupport::FileExists(dir.file("1")));
    EXPECT_FALSE(testsupport::FileExists(dir.file("2")));
    // The removal is called directly and the process lives on, so the test gives back the listings
    // it still holds.
    UnlistTemporaryFile(listings[0]);
    UnlistTemporaryFile(listings[2]);
    EXPECT_EQ(ListTemporaryFile(std::string(5000, 'x')), -1);  // longer than any path
}

}  // namespace
