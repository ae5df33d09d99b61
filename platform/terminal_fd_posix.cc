#include <termios.h>
#include <unistd.h>

#include "platform/descriptor.h"
#include "platform/terminal_fd.h"

namespace natal {

RawMode::RawMode(int input_fd, int output_fd, std::string_view on_signal_exit) {
  // Both settings are read before either is changed: two descriptors may be
  // one terminal under two names (/dev/tty and /dev/pts/N).
  if (output_fd >= 0 && isatty(output_fd)) {
    saved_[0].emplace(
        output_fd,
        SaveWhat{.line_settings = true, .status_flags = false, .leave_on_signal = on_signal_exit});
  }
  const bool input_is_output = saved_[0] && SameFile(input_fd, output_fd);
  if (input_fd >= 0 && isatty(input_fd) && !input_is_output) {
    saved_[1].emplace(
        input_fd, SaveWhat{.line_settings = true, .status_flags = false, .leave_on_signal = {}});
  }
  const int fds[2] = {output_fd, input_fd};
  for (int i = 0; i < 2; ++i) {
    if (!saved_[i] || !saved_[i]->has_line_settings()) continue;
    termios raw = saved_[i]->line_settings();
    MakeRaw(raw);
    // The console's own terminal also gets eight data bits, no parity.
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    tcsetattr(fds[i], TCSANOW, &raw);
  }
}

}  // namespace natal
