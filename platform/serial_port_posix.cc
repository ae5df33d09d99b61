// The caller's line on a Linux descriptor. Principles of operation:
//  - every descriptor we touch gets its file status flags and (on a tty) its
//    termios saved at open in the one descriptor table, and put back by the
//    destructor or the fatal-signal path, so the host gets its line back as
//    it left it whatever the way out;
//  - the descriptors are non-blocking; nothing here waits except in poll();
//  - "carrier" is a latch: once lost (signal, EOF, a write error, a hang-up
//    seen by poll, DCD low) it stays lost, as a dropped modem line does.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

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

// A send that meets a full transmitter waits at most this long; the same
// bound as the kit's stuck-transmitter rule.
constexpr int kSendStuckMs = 60000;

std::string VariableName(int port_number) { return "NATAL_COM" + std::to_string(port_number + 1); }

std::optional<std::string> Variable(int port_number) {
  const char* value = std::getenv(VariableName(port_number).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort(int read_fd, int write_fd, bool owned) : owned_(owned) {
    read_fd_ = read_fd;
    write_fd_ = write_fd;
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
        if ((transmitter.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) lost_ = true;
        return true;
      case WaitEnd::kHangUpSignal:
        return true;  // as above
      case WaitEnd::kTimedOut:
      case WaitEnd::kSignal:
        break;
    }
    return false;
  }

  void SendByte(std::uint8_t byte) override {
    while (!TrySendByte(byte)) {
      if (!WaitTransmitterEmpty(kSendStuckMs)) lost_ = true;
    }
  }

  bool TrySendByte(std::uint8_t byte) override {
    while (!lost_) {
      const ssize_t n = write(write_fd_, &byte, 1);
      if (n == 1) return true;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      // EPIPE, ECONNRESET, EIO of a hung-up tty: the caller is gone.
      lost_ = true;
    }
    return true;
  }

  bool DataReady() override {
    if (next_ < end_) return true;
    if (lost_) return false;
    for (;;) {
      const ssize_t n = read(read_fd_, buffer_.data(), buffer_.size());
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
  // The descriptor's settings go into the one table (put back on every
  // way out, a fatal signal included) before they change.
  void Adopt(int index, int fd, bool set_discipline) {
    const SavedDescriptor& saved = saved_[index].emplace(
        fd, SaveWhat{.line_settings = set_discipline, .status_flags = true, .leave_on_signal = {}});
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (saved.has_line_settings()) {
      // Raw for the run, but the speed and framing stay as the host set
      // them: the door never sets the port up.
      termios raw = saved.line_settings();
      MakeRaw(raw);
      tcsetattr(fd, TCSANOW, &raw);
    }
  }

  bool PeerHungUp() {
    constexpr short kGone = POLLHUP | POLLERR | POLLRDHUP | POLLNVAL;
    std::array<pollfd, 2> fds{pollfd{read_fd_, POLLIN | POLLRDHUP, 0}, pollfd{write_fd_, 0, 0}};
    const int count = write_fd_ == read_fd_ ? 1 : 2;
    int n;
    do {
      n = poll(fds.data(), static_cast<nfds_t>(count), 0);
    } while (n < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
      if ((fds[i].revents & kGone) != 0) lost_ = true;
    }
    return lost_;
  }

  int read_fd_ = -1;
  int write_fd_ = -1;
  bool owned_ = false;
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
