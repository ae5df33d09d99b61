#include "doorio/door_io.h"

#include <utility>

#include "doorio/exit_codes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"

namespace natal {

// CallerInfo's member defaults are the start-up state: local, no graphics,
// white on black, idle limit 6.
DoorIo::DoorIo(DoorServices services_in) : services(std::move(services_in)) {}

DoorIo::~DoorIo() = default;

void WriteLocal(DoorIo& io, std::string_view text) { io.services.console.Write(text); }

void WriteLocalLine(DoorIo& io, std::string_view text) { io.services.console.WriteLine(text); }

void Delay(DoorIo& io, int milliseconds) {
  // The sysop should see what the caller sees before the pause, not after it.
  io.services.console.Present();
  const int line = io.caller.local || io.port == nullptr ? -1 : io.port->poll_fd();
  switch (io.services.clock.Delay(milliseconds, line)) {
    case DelayEnd::kHangUpSignal:
      // SIGTERM or SIGHUP during the wait: the host is taking the line back
      // now, and a host stopping its doors must not have to kill them.
      throw ProgramExit{exit_code::kCarrierLost};
    case DelayEnd::kLineHungUp:
      // The rest of the pause is for no one. What comes after it ends the
      // run as it would have after the whole pause (its next check, or the
      // end the pause led to), only sooner.
    case DelayEnd::kWhole:
      break;
  }
}

}  // namespace natal
