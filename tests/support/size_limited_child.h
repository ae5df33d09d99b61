// A full disk without a disk: `body` runs in a forked child whose files may
// not grow past `limit` bytes (RLIMIT_FSIZE). A write that crosses the limit
// is cut short there and the next one fails with EFBIG, as on a disk that
// fills up in the middle of a write. SIGXFSZ is ignored so the child lives
// to report.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace natal::testing {

// The child's exit code: what `body` returns (0 to 255), or -1 when the child
// did not end normally.
template <typename Body>
int RunWithFileSizeLimit(std::uint64_t limit, Body&& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &cap) != 0) _exit(254);
    _exit(body() & 0xFF);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace natal::testing
