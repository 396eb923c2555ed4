// The program's parallel loops leave their threads asleep, not spinning,
// between pieces of work, unless the user chose a wait policy of their own:
// the runtime's own report (OMP_DISPLAY_ENV) shows the spin count in force.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"

namespace {

std::string SpinCountLine(const char* policy) {
    setenv("OMP_DISPLAY_ENV", "verbose", 1);
    if (policy) setenv("OMP_WAIT_POLICY", policy, 1);
    else unsetenv("OMP_WAIT_POLICY");
    const auto r = testsupport::RunFramefuse({"--version"});
    unsetenv("OMP_DISPLAY_ENV");
    unsetenv("OMP_WAIT_POLICY");
    EXPECT_EQ(r.status, 0);
    // The runtime linked into the program reports last: a shared runtime
    // that a library brings along (the video libraries' audio resampler
    // links one, never called) is started, and reports, before it.
    const size_t at = r.err.rfind("GOMP_SPINCOUNT = ");
    if (at == std::string::npos) return "(no spin count reported)";
    return r.err.substr(at, r.err.find('\n', at) - at);
}

TEST(ThreadPolicy, ThreadsSleepByDefaultAndTheUsersChoiceHolds) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitized program links the shared OpenMP runtime (see
    // CMakeLists.txt), which reads its wait policy before the program's
    // constructor can choose the default.
    GTEST_SKIP() << "the sanitized build links the shared OpenMP runtime";
#endif
    EXPECT_EQ(SpinCountLine(nullptr), "GOMP_SPINCOUNT = '0'");
    EXPECT_EQ(SpinCountLine("passive"), "GOMP_SPINCOUNT = '0'");
    EXPECT_NE(SpinCountLine("active"), "GOMP_SPINCOUNT = '0'");
}

}  // namespace
