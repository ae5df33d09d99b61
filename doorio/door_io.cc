#include "doorio/door_io.h"

#include <utility>

namespace natal {

// CallerInfo's and LinkState's member defaults are the start-up state.
DoorIo::DoorIo(DoorServices services_in) : services(std::move(services_in)) {}

}  // namespace natal
