// The process-wide conditions a run relies on, set up before anything else.
//
// - Standard input, output and error are always open: a closed one is
//   taken by /dev/null opened read-only, so writing to it still fails as it
//   would have, but no file the program opens can become fd 1 or 2 and
//   receive position lines or messages.
// - Writing to a closed pipe or beyond the file-size limit gives a write
//   error (reported where it happens) instead of ending the process.
// - Running out of memory ends the program with a message naming what it
//   was doing, instead of an uncaught exception or an abort inside a
//   parallel region.
// - A terminating signal (SIGTERM, SIGINT, SIGHUP) or running out of memory
//   leaves no temporary file of a write in progress behind.
// - Under an address-space limit the parallel loops get only as many
//   threads as the limit leaves room for, and a thread that still cannot be
//   started is reported as running out of memory.
#pragma once

#include <string>

void GuardProcess();

// What the run is doing now, for the out-of-memory message: "... while
// <activity>".
void SetActivity(const std::string& activity);

// Ends the program as running out of memory does: the message with the
// activity, status 1. For allocations that fail without an exception (the
// image library's).
[[noreturn]] void ReportOutOfMemory();

// Flushes the standard output at the end of the program, which then ends
// as the run says (any other end is taken for the OpenMP runtime's). A write that
// failed now or earlier (a pipe closed early, as by "| head -1") is
// reported; false then. Position lines that did not reach their reader are
// output lost.
bool FinishStandardOutput();
