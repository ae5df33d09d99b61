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
  // SIGTERM or SIGHUP during the wait: the host is taking the line back
  // now, and a host stopping its doors must not have to kill them.
  if (!io.services.clock.Delay(milliseconds)) throw ProgramExit{exit_code::kCarrierLost};
}

}  // namespace natal
