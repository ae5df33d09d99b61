#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor.h"
#include "platform/hang_up_latch.h"

namespace natal {
namespace {

volatile sig_atomic_t hang_up = 0;
int pipe_read = -1;
int pipe_write = -1;

void OnHangUp(int) {
  const int saved = errno;
  hang_up = 1;
  if (pipe_write >= 0) {
    const char byte = 1;
    // Non-blocking: a full pipe already wakes every poll.
    [[maybe_unused]] const ssize_t ignored = write(pipe_write, &byte, 1);
  }
  errno = saved;
}

}  // namespace

void InstallHangUpHandlers() {
  static const bool installed = [] {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      pipe_read = fds[0];
      pipe_write = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = OnHangUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked wait must wake
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a peer that is gone fails with EPIPE instead of killing us.
    IgnoreBrokenPipes();
    return true;
  }();
  (void)installed;
}

bool HangUpSignalled() { return hang_up != 0; }

int HangUpSignalFd() { return pipe_read; }

void DrainHangUpSignalFd() {
  char bytes[64];
  while (pipe_read >= 0 && read(pipe_read, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace natal
