// The temporary files of the writes in progress, known to a signal handler.
//
// A picture is written to a temporary file that is renamed over its name
// once complete. A run stopped by a terminating signal (SIGTERM, SIGINT,
// SIGHUP) or ended for want of memory would otherwise leave a hidden partial
// file behind; the files being replaced stay as they were either way.
#pragma once

#include <csignal>
#include <string>

// Lists a temporary file. Called once it exists, never before: until then
// the name may still be someone else's file. Returns the listing to pass to
// UnlistTemporaryFile, or -1 when the name could not be listed (too long,
// or more files at once than there is room for: a few are ever made at once).
int ListTemporaryFile(const std::string& name);

// For a file about to be created exclusively under `name`: lists the name
// as reserved, which RemoveTemporaryFiles waits on instead of removing (the
// name may still turn out to be someone else's file). Call it with the
// terminating signals blocked in the calling thread (TerminatingSignalsHeld),
// then ConfirmTemporaryFile once the file exists, or UnlistTemporaryFile when
// it could not be made: a signal then never falls between the file's
// creation and its listing. -1 as ListTemporaryFile.
int ReserveTemporaryFile(const std::string& name);
void ConfirmTemporaryFile(int listing);

// Holds SIGTERM, SIGINT and SIGHUP back from the calling thread while it
// lives; one that arrives meanwhile is handled by another thread, or on this
// one once the holder ends.
class TerminatingSignalsHeld {
public:
    TerminatingSignalsHeld();
    ~TerminatingSignalsHeld();
    TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
    TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

private:
    sigset_t old_;
};

// Forgets a listing once its name is gone (renamed into place or removed).
void UnlistTemporaryFile(int listing);

// Removes every listed file, first waiting a moment (a fifth of a second at
// most) for reserved names to be confirmed or given up. Safe in a signal
// handler and right before _exit.
void RemoveTemporaryFiles();

// From now on SIGTERM, SIGINT and SIGHUP remove the listed files and then end
// the process as the signal would have. A signal that the program was
// started ignoring (as under nohup) stays ignored.
void RemoveTemporaryFilesOnSignals();
