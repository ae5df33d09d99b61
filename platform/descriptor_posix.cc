#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "platform/descriptor.h"
#include "platform/hang_up_latch.h"
#include "platform/wait.h"

namespace natal {

namespace {

// A terminal that polls writable has room for at least this much (the tty
// layer keeps its room in buffers of 256 bytes); a pipe, PIPE_BUF.
constexpr std::size_t kTerminalWriteLimit = 256;

// Waits until `fd` may take a write; false for a hang-up signal.
bool WaitWritable(int fd) {
  WaitWatch out{fd, POLLOUT, 0};
  return Wait(std::span(&out, 1), Deadline::Never()) != WaitEnd::kHangUpSignal;
}

// One write that does not block: the count, or -1 with errno (EAGAIN when
// the descriptor cannot take a byte now).
ssize_t WriteOnce(const WriteWay& way, std::string_view bytes) {
  if (way.socket) return send(way.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (way.polled_limit == 0) return write(way.fd, bytes.data(), bytes.size());
  pollfd p{way.fd, POLLOUT, 0};
  if (poll(&p, 1, 0) < 0) return -1;
  // POLLERR or POLLHUP: the write fails and says why.
  if (p.revents == 0) {
    errno = EAGAIN;
    return -1;
  }
  return write(way.fd, bytes.data(), std::min(bytes.size(), way.polled_limit));
}

}  // namespace

WriteWay WriteWayOf(int fd) {
  WriteWay way{fd, false, 0};
  struct stat st {};
  if (fstat(fd, &st) != 0) return way;
  if (S_ISSOCK(st.st_mode)) {
    way.socket = true;
    return way;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return way;
  if (S_ISFIFO(st.st_mode)) way.polled_limit = PIPE_BUF;
  if (S_ISCHR(st.st_mode) && isatty(fd)) way.polled_limit = kTerminalWriteLimit;
  return way;
}

bool WriteAll(const WriteWay& way, std::string_view bytes, std::size_t* written) {
  std::size_t done = 0;
  const auto ended = [&](bool whole) {
    if (written != nullptr) *written = done;
    return whole;
  };
  while (done < bytes.size()) {
    const ssize_t n = WriteOnce(way, bytes.substr(done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR && !HangUpSignalled()) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // Someone made a shared descriptor non-blocking, or the reader is
      // not reading: waited for, but not past a hang-up signal.
      if (!WaitWritable(way.fd)) {
        errno = EINTR;
        return ended(false);
      }
    } else {
      if (n == 0) errno = ENOSPC;
      return ended(false);
    }
  }
  return ended(true);
}

void IgnoreBrokenPipes() {
  // Once per process: whoever calls it again finds it done.
  static const bool ignored = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGPIPE, &ignore, nullptr) == 0;
  }();
  (void)ignored;
}

ssize_t ReadAllAt(int fd, void* data, std::size_t size, off_t offset) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    done += static_cast<std::size_t>(got);
    // A regular file gives less than asked only at its end: no second read
    // to hear it say so.
    if (got == 0 || done < size) break;
  }
  return static_cast<ssize_t>(done);
}

bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  // A descriptor that fstat refuses matches nothing, not even itself.
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

bool IsOwnStandardIo(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISSOCK(st.st_mode)) return false;
  if (fd == STDIN_FILENO || fd == STDOUT_FILENO) return true;
  return isatty(fd) != 0 && (SameFile(fd, STDIN_FILENO) || SameFile(fd, STDOUT_FILENO));
}

void MakeRaw(termios& t) {
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A blocking read waits for one byte, without a timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

}  // namespace natal
