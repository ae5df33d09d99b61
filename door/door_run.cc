#include "door/door_run.h"

#include "doorio/exit_codes.h"
#include "doorio/output.h"
#include "doorio/watchdog.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"
#include "platform/wait.h"

namespace natal {
namespace {

// A lock another process holds on a shared file keeps the watchdog going:
// the caller hanging up, SIGTERM or the minutes end the wait.
LockWaitWatch WatchdogLockWait(DoorIo& io) {
  return LockWaitWatch{
      .wait =
          [&io](int step_ms) {
            SendGathered(io);
            const int line = io.port ? io.port->poll_fd() : -1;
            // Also for a local caller, whose watchdog checks nothing.
            if (WaitForHangUp(line, Deadline::In(step_ms)) == WaitEnd::kHangUpSignal) {
              throw ProgramExit{exit_code::kCarrierLost};
            }
          },
      .check = [&io] { CheckCarrierAndTime(io); }};
}

}  // namespace

DoorRun::DoorRun(DoorIo& io_in) : io(io_in), lock_wait(WatchdogLockWait(io_in)) {
  data.set_lock_wait(lock_wait);
}

}  // namespace natal
