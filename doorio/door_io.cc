#include "doorio/door_io.h"

#include <utility>

#include "doorio/output.h"
#include "platform/serial_port.h"

namespace natal {

// CallerInfo's and LinkState's member defaults are the start-up state.
DoorIo::DoorIo(DoorServices services_in) : services(std::move(services_in)) {}

DoorIo::~DoorIo() {
  // What a line still holds goes before the port is put back; a failure
  // here has nobody left to tell.
  try {
    SendGathered(*this);
  } catch (...) {
  }
}

}  // namespace natal
