// The caller's line on a Linux descriptor. Principles of operation:
//  - every descriptor we touch gets its file status flags and (on a tty) its
//    termios saved at open in the one descriptor table, and put back by the
//    destructor or the fatal-signal path, so the host gets its line back as
//    it left it whatever the way out;
//  - nothing here waits except in poll(). A device the door opens itself
//    is opened non-blocking; a descriptor the host shares (fd:N, telnet:N,
//    stdio) keeps its file status flags, which live in the host's open file
//    description and would outlive a door killed with SIGKILL: a socket
//    gets MSG_DONTWAIT on each call, a pty, tty or pipe a poll() before
//    each read and write, and a write after it no larger than the least
//    such a descriptor that polls writable takes without waiting;
//  - "carrier" is a latch: once lost (signal, EOF, a write error, a hang-up
//    seen by poll, DCD low) it stays lost, as a dropped modem line does.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/decimal.h"
#include "platform/descriptor.h"
#include "platform/descriptor_table.h"
#include "platform/dos_path.h"
#include "platform/hang_up_latch.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"
#include "platform/telnet_filter.h"
#include "platform/wait.h"

namespace natal {
namespace {

std::string VariableName(int port_number) { return "NATAL_COM" + std::to_string(port_number + 1); }

std::optional<std::string> Variable(int port_number) {
  const char* value = std::getenv(VariableName(port_number).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// A terminal that polls writable has room for at least this much: the tty
// layer keeps its room in buffers of 256 bytes.
constexpr std::size_t kTerminalWriteLimit = 256;

// How one descriptor is read and written without waiting.
struct Access {
  enum class Kind {
    kOwn,     // opened by the door, non-blocking
    kSocket,  // shared: MSG_DONTWAIT on each call
    kPolled,  // shared pty, tty or pipe: poll() before each call
  };
  Kind kind = Kind::kOwn;
  std::size_t write_limit = 0;  // kPolled: the most one write may carry
};

Access AccessOf(int fd, bool owned) {
  if (owned) return {};
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  if (known && S_ISSOCK(st.st_mode)) return {Access::Kind::kSocket, 0};
  // A pipe that polls writable takes PIPE_BUF bytes at once.
  const bool pipe = known && S_ISFIFO(st.st_mode);
  return {Access::Kind::kPolled, pipe ? std::size_t{PIPE_BUF} : kTerminalWriteLimit};
}

// poll() once, without waiting, for `events`; the revents.
short PollNow(int fd, short events) {
  pollfd p{fd, events, 0};
  int n;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? p.revents : 0;
}

constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;

class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort(int read_fd, int write_fd, bool owned) : owned_(owned) {
    read_fd_ = read_fd;
    write_fd_ = write_fd;
    read_access_ = AccessOf(read_fd_, owned);
    write_access_ = write_fd_ == read_fd_ ? read_access_ : AccessOf(write_fd_, owned);
    Adopt(0, read_fd_, true);
    // Standard input and output are often the same terminal: set it raw once.
    if (write_fd_ != read_fd_) Adopt(1, write_fd_, !SameFile(read_fd_, write_fd_));
    int status = 0;
    modem_control_ = saved_[0]->has_line_settings() && ioctl(read_fd_, TIOCMGET, &status) == 0;
  }

  ~PosixSerialPort() override {
    // In reverse, so a descriptor adopted twice ends as it was first found.
    saved_[1].reset();
    saved_[0].reset();
    if (owned_) close(read_fd_);
  }

  bool WaitTransmitterEmpty(int timeout_ms) override {
    if (lost_) return true;  // nothing to wait for: the check ends us
    WaitWatch transmitter{write_fd_, POLLOUT, 0};
    switch (Wait(std::span(&transmitter, 1), Deadline::In(timeout_ms))) {
      case WaitEnd::kReady:
        // POLLERR/POLLHUP: a write will not block either; it fails, and
        // the carrier check notices.
        if ((transmitter.revents & kGone) != 0) lost_ = true;
        return true;
      case WaitEnd::kHangUpSignal:
        return true;  // as above
      case WaitEnd::kTimedOut:
      case WaitEnd::kSignal:
        break;
    }
    return false;
  }

  std::size_t TrySend(std::string_view bytes) override {
    std::size_t sent = 0;
    while (!lost_ && sent < bytes.size()) {
      const std::string_view rest = bytes.substr(sent);
      const std::size_t offered = write_access_.kind == Access::Kind::kPolled
                                      ? std::min(rest.size(), write_access_.write_limit)
                                      : rest.size();
      const ssize_t n = WriteSome(rest.substr(0, offered));
      if (n < 0) break;  // full, or the line is gone (latched)
      sent += static_cast<std::size_t>(n);
      // A short write means the transmitter is full now; asking again
      // would only be told so.
      if (static_cast<std::size_t>(n) < offered) break;
    }
    return sent;
  }

  bool ShowsDropWithinText() const override { return modem_control_; }

  bool DataReady() override {
    if (next_ < end_) return true;
    if (lost_) return false;
    if (read_access_.kind == Access::Kind::kPolled && PollNow(read_fd_, POLLIN) == 0) return false;
    for (;;) {
      const ssize_t n = read_access_.kind == Access::Kind::kSocket
                            ? recv(read_fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT)
                            : read(read_fd_, buffer_.data(), buffer_.size());
      if (n > 0) {
        next_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      lost_ = true;  // end of file or a read error: the peer hung up
      return false;
    }
  }

  std::uint8_t Receive() override {
    if (next_ >= end_ && !DataReady()) return 0;
    return buffer_[next_++];
  }

  bool CarrierPresent() override {
    if (!CarrierAsLastSeen()) return false;
    return modem_control_ || !PeerHungUp();
  }

  bool CarrierAsLastSeen() override {
    if (lost_ || HangUpSignalled()) return false;
    if (modem_control_) {
      int status = 0;
      if (ioctl(read_fd_, TIOCMGET, &status) == 0) return (status & TIOCM_CD) != 0;
      if (errno != ENOTTY && errno != EINVAL) return false;
      modem_control_ = false;  // a tty without modem lines (a pty): the hang-up test
    }
    return true;
  }

  int poll_fd() const override { return read_fd_; }

 private:
  // The line discipline goes into the one table (put back on every way
  // out, a fatal signal included) before it changes. The file status
  // flags are never changed, so there is nothing of them to put back.
  void Adopt(int index, int fd, bool set_discipline) {
    const SavedDescriptor& saved = saved_[index].emplace(
        fd,
        SaveWhat{.line_settings = set_discipline, .status_flags = false, .leave_on_signal = {}});
    if (saved.has_line_settings()) {
      // Raw for the run, but the speed and framing stay as the host set
      // them: the door never sets the port up.
      termios raw = saved.line_settings();
      MakeRaw(raw);
      tcsetattr(fd, TCSANOW, &raw);
    }
  }

  // One write that cannot wait: the count taken, or -1 when the
  // transmitter is full or the write failed (then `lost_` is set).
  ssize_t WriteSome(std::string_view bytes) {
    if (write_access_.kind == Access::Kind::kPolled) {
      const short revents = PollNow(write_fd_, POLLOUT);
      if ((revents & kGone) != 0) {
        lost_ = true;
        return -1;
      }
      if ((revents & POLLOUT) == 0) return -1;
    }
    for (;;) {
      const ssize_t n =
          write_access_.kind == Access::Kind::kSocket
              ? send(write_fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
              : write(write_fd_, bytes.data(), bytes.size());
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
      // EPIPE, ECONNRESET, EIO of a hung-up tty: the caller is gone.
      lost_ = true;
      return -1;
    }
  }

  bool PeerHungUp() {
    std::array<pollfd, 2> fds{pollfd{read_fd_, POLLIN | POLLRDHUP, 0}, pollfd{write_fd_, 0, 0}};
    const int count = write_fd_ == read_fd_ ? 1 : 2;
    int n;
    do {
      n = poll(fds.data(), static_cast<nfds_t>(count), 0);
    } while (n < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
      if ((fds[i].revents & (kGone | POLLRDHUP)) != 0) lost_ = true;
    }
    return lost_;
  }

  int read_fd_ = -1;
  int write_fd_ = -1;
  bool owned_ = false;
  Access read_access_;
  Access write_access_;
  bool modem_control_ = false;
  bool lost_ = false;
  std::array<std::optional<SavedDescriptor>, 2> saved_;  // read side, write side
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

// "fd:N" or "telnet:N" -> N when N is a whole number of at most nine
// digits; -1 otherwise.
int ParseDescriptor(const std::string& value, std::size_t prefix_size) {
  constexpr std::int64_t kNineDigits = 999999999;
  const std::string_view digits = std::string_view(value).substr(prefix_size);
  return static_cast<int>(ParseDecimal(digits, 0, kNineDigits, {.max_digits = 9}).value_or(-1));
}

[[noreturn]] void FailOpen(int port_number, const std::string& setting, int err) {
  throw RunTimeError(DosErrorFromErrno(err, IoDirection::kOpen),
                     "COM" + std::to_string(port_number + 1) + " (" + setting + ")");
}

constexpr std::string_view kFdPrefix = "fd:";
constexpr std::string_view kTelnetPrefix = "telnet:";

}  // namespace

std::string SerialPortSetting(int port_number, std::string_view fallback) {
  if (std::optional<std::string> value = Variable(port_number)) return *value;
  if (!fallback.empty()) return std::string(fallback);
  return "/dev/ttyS" + std::to_string(port_number);
}

bool SerialPortIsSet(int port_number) { return Variable(port_number).has_value(); }

bool AnySerialPortOnStandardIo() {
  for (int port = 0; port < 4; ++port) {
    if (Variable(port) == "stdio") return true;
  }
  return false;
}

std::unique_ptr<SerialPort> OpenSerialPort(int port_number, std::string_view fallback) {
  InstallHangUpHandlers();
  const std::string setting = SerialPortSetting(port_number, fallback);
  if (setting == "stdio") {
    if (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0) FailOpen(port_number, setting, EBADF);
    return std::make_unique<PosixSerialPort>(0, 1, false);
  }
  for (const std::string_view prefix : {kFdPrefix, kTelnetPrefix}) {
    if (!setting.starts_with(prefix)) continue;
    const int fd = ParseDescriptor(setting, prefix.size());
    if (fd < 0 || fcntl(fd, F_GETFL) < 0) FailOpen(port_number, setting, EBADF);
    auto raw = std::make_unique<PosixSerialPort>(fd, fd, false);
    if (prefix == kFdPrefix) return raw;
    return MakeTelnetPort(std::move(raw));
  }
  // Kept off 0, 1 and 2: with standard output closed the caller's line must
  // not receive the local screen.
  const int fd =
      KeepClearOfStandardIo(open(setting.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd < 0) FailOpen(port_number, setting, errno);
  return std::make_unique<PosixSerialPort>(fd, fd, true);
}

}  // namespace natal
