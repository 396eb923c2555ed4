/*
 * Turns the arguments into an argv, runs the option parser on it and returns its result with both
 * captured streams.
 */
#include "tests/driver/parse_helper.h"

#include <gtest/gtest.h>

#include <cstdio>


ParseOutcome ParseArgs(const std::vector<std::string>& args) {
    std::vector<std::string> storage = {"framefuse"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into storage, so it must be complete by now: growing it later could move
    // the strings.
    for (std::string& s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    ParseOutcome outcome;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    outcome.parsed = ParseCommandLine(static_cast<int>(storage.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}
