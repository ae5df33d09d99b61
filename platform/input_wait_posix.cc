// One poll() on the caller's line, the local keyboard and the hang-up pipe.
// The waiter only says "something may be waiting": the kit looks at both
// sides and runs its carrier check after every return, so a hang-up (a
// signal, POLLHUP on the line) wakes it instead of being noticed a minute
// late.
#include <poll.h>

#include <array>
#include <cerrno>

#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/serial_port.h"
#include "platform/serial_signals.h"

namespace natal {
namespace {

class PosixInputWaiter : public InputWaiter {
 public:
  void WaitForInput(SerialPort* port, Keyboard* keyboard, int timeout_ms) override {
    if (HangUpSignalled()) return;
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    auto add = [&](int fd) {
      if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    };
    if (port != nullptr) add(port->poll_fd());
    // A keyboard at its end is always "readable": polling it would spin.
    if (keyboard != nullptr && !keyboard->Missing()) add(keyboard->poll_fd());
    const nfds_t signal_index = count;
    add(HangUpSignalFd());
    // EINTR returns at once too: the signal may be the hang-up.
    if (poll(fds.data(), count, timeout_ms) > 0 && signal_index < count &&
        fds[signal_index].revents != 0) {
      DrainHangUpSignalFd();
    }
  }
};

}  // namespace

InputWaiter& SystemInputWaiter() {
  static PosixInputWaiter waiter;
  return waiter;
}

}  // namespace natal
