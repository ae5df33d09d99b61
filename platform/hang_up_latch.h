// The hang-up latch: SIGHUP (the host hanging up a pty or our standard I/O)
// and SIGTERM set a flag that means "no carrier" from then on, read by the
// serial port's carrier check. The handler also writes to a pipe that the
// one wait (wait.h) always watches, so a wait that is about to sleep wakes
// at once instead of missing the signal that came just before it.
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

}  // namespace natal
