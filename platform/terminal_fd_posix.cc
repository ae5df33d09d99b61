#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/terminal_fd.h"

namespace natal {
namespace {

void MakeRaw(termios& t) {
  // As cfmakeraw, and IXON off so Ctrl-S and Ctrl-Q reach the line input;
  // ISIG off so Ctrl-C is the 0x03 key the keyboard decides about.
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the shared descriptor non-blocking: wait until it drains.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    } else {
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

RawMode::RawMode(int input_fd, int output_fd, std::string_view on_signal_exit) {
  // Both settings are read before either is changed: two descriptors may be
  // one terminal under two names (/dev/tty and /dev/pts/N).
  if (output_fd >= 0 && isatty(output_fd)) {
    saved_[0].emplace(
        output_fd,
        SaveWhat{.line_settings = true, .status_flags = false, .leave_on_signal = on_signal_exit});
  }
  const bool input_is_output = saved_[0] && SameTerminal(input_fd, output_fd);
  if (input_fd >= 0 && isatty(input_fd) && !input_is_output) {
    saved_[1].emplace(
        input_fd, SaveWhat{.line_settings = true, .status_flags = false, .leave_on_signal = {}});
  }
  const int fds[2] = {output_fd, input_fd};
  for (int i = 0; i < 2; ++i) {
    if (!saved_[i] || !saved_[i]->has_line_settings()) continue;
    termios raw = saved_[i]->line_settings();
    MakeRaw(raw);
    tcsetattr(fds[i], TCSANOW, &raw);
  }
}

long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace natal
