// The hang-up signals of the caller's line, shared by the serial port and
// the input waiter. SIGHUP (the host hanging up a pty or our standard I/O)
// and SIGTERM set a flag that means "no carrier" from then on; the handler
// also writes to a pipe so a poll() that is about to sleep wakes at once
// instead of missing the signal that came just before it.
#pragma once

namespace natal {

// Installs the SIGHUP/SIGTERM handlers (without SA_RESTART) and ignores
// SIGPIPE; once per process, on the first call.
void InstallHangUpHandlers();
// A hang-up signal came (since the handlers were installed).
bool HangUpSignalled();
// Readable once a hang-up signal came; -1 before InstallHangUpHandlers.
int HangUpSignalFd();
// Empties that pipe after poll() found it readable. The flag alone is the
// truth; a byte without it (a forked child's signal: the pipe is shared)
// must not keep every later poll() returning at once.
void DrainHangUpSignalFd();
// Sleeps up to `timeout_ms`, waking early for a hang-up signal or for the
// hang-up of `line_fd` (-1 for none); data waiting on the line does not
// wake it, so a caller typing ahead costs nothing. For waits that have
// nothing else to watch, such as a lock held by another process.
void WaitForHangUp(int line_fd, int timeout_ms);

}  // namespace natal
