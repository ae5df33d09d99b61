#include "door/door_run.h"

#include "doorio/caller_line.h"

namespace natal {
namespace {

// A lock another process holds on a shared file keeps the watchdog going:
// the caller hanging up, SIGTERM or the minutes end the wait.
LockWaitWatch WatchdogLockWait(DoorIo& io) {
  return LockWaitWatch{// A pause, also for a local caller, whose watchdog checks nothing.
                       .wait = [&io](int step_ms) { io.line.Pause(step_ms); },
                       .check = [&io] { io.line.CheckCarrierAndTime(); }};
}

}  // namespace

DoorRun::DoorRun(DoorIo& io_in) : io(io_in), lock_wait(WatchdogLockWait(io_in)) {
  data.set_lock_wait(lock_wait);
}

}  // namespace natal
