// The temporary files of the writes in progress, known to a signal handler.
//
// A picture is written to a temporary file that is renamed over its name
// once complete. A run stopped by a terminating signal (SIGTERM, SIGINT,
// SIGHUP) or ended for want of memory would otherwise leave a hidden partial
// file behind; the files being replaced stay as they were either way.
#pragma once

#include <string>

// Lists a temporary file. Called once it exists, never before: until then
// the name may still be someone else's file. Returns the listing to pass to
// UnlistTemporaryFile, or -1 when the name could not be listed (too long,
// or more files at once than there is room for: a few are ever made at once).
int ListTemporaryFile(const std::string& name);

// Forgets a listing once its name is gone (renamed into place or removed).
void UnlistTemporaryFile(int listing);

// Removes every listed file. Safe in a signal handler and right before _exit.
void RemoveTemporaryFiles();

// From now on SIGTERM, SIGINT and SIGHUP remove the listed files and then end
// the process as the signal would have. A signal that the program was
// started ignoring (as under nohup) stays ignored.
void RemoveTemporaryFilesOnSignals();
