// The one wait on the caller's line and the local keyboard (and, as every
// wait, the hang-up pipe). The waiter only says "something may be
// waiting": the kit looks at both sides and runs its carrier check after
// every return, so a hang-up (a signal, POLLHUP on the line) wakes it
// instead of being noticed a minute late.
#include <poll.h>

#include <array>

#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/serial_port.h"
#include "platform/wait.h"

namespace natal {
namespace {

class PosixInputWaiter : public InputWaiter {
 public:
  void WaitForInput(SerialPort* port, Keyboard* keyboard, int timeout_ms) override {
    std::array<WaitWatch, 2> watches{};
    if (port != nullptr) watches[0] = WaitWatch{port->poll_fd(), POLLIN, 0};
    // A keyboard at its end is always "readable": polling it would spin.
    if (keyboard != nullptr && !keyboard->Missing()) {
      watches[1] = WaitWatch{keyboard->poll_fd(), POLLIN, 0};
    }
    Wait(watches, Deadline::In(timeout_ms));
  }
};

}  // namespace

InputWaiter& SystemInputWaiter() {
  static PosixInputWaiter waiter;
  return waiter;
}

}  // namespace natal
