// Fakes of the platform services for in-process tests: a settable clock, a
// scripted keyboard and serial port whose input arrives at given fake
// times, a waiter that moves the fake clock instead of sleeping, and the
// telnet port over a fake line.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/serial_port.h"

namespace natal::testing {

class FakeClock : public Clock {
 public:
  // Starts at the given local date and time (no time zone involved).
  FakeClock(int year = 1993, int month = 12, int day = 21, int hour = 14, int minute = 5,
            int second = 0);
  LocalDateTime Now() override;
  // Moved by Advance and Delay, never by Set: a change of the time of day.
  std::int64_t MonotonicMs() override { return monotonic_ms_; }
  DelayEnd Delay(int milliseconds, int line_fd) override;
  void Set(int year, int month, int day, int hour, int minute, int second = 0);
  void Advance(std::int64_t milliseconds) {
    now_ms_ += milliseconds;
    monotonic_ms_ += milliseconds;
  }
  std::int64_t now_ms() const { return now_ms_; }
  std::int64_t delayed_ms() const { return delayed_ms_; }
  // A hang-up signal came: every Delay from now on ends at once.
  void SignalHangUp() { hang_up_ = true; }
  // The caller's line hangs up `after_ms` from now: a Delay given the line
  // ends then.
  void HangUpLine(std::int64_t after_ms) { line_hang_up_ms_ = now_ms_ + after_ms; }
  // Called at the start of each Delay: what happens on disk while the
  // program waits.
  std::function<void()> on_delay;

 private:
  std::int64_t now_ms_ = 0;  // since 1970-01-01 00:00 local
  std::int64_t monotonic_ms_ = 0;
  std::int64_t delayed_ms_ = 0;
  bool hang_up_ = false;
  std::int64_t line_hang_up_ms_ = -1;
};

// Input that arrives at fake times.
class ScriptedInput {
 public:
  explicit ScriptedInput(FakeClock& clock) : clock_(clock) {}
  // Bytes that arrive `after_ms` after the clock's present time.
  void Add(std::string_view bytes, std::int64_t after_ms = 0);
  bool Ready() const;
  std::uint8_t Pop();
  // Fake time of the next arrival, or -1.
  std::int64_t NextArrival() const;
  bool Empty() const { return items_.empty(); }

 private:
  struct Item {
    std::int64_t at_ms;
    std::uint8_t byte;
  };
  FakeClock& clock_;
  std::deque<Item> items_;
};

class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : input_(clock), clock_(clock) {}
  void Type(std::string_view keys, std::int64_t after_ms = 0) { input_.Add(keys, after_ms); }
  // No keyboard at all (standard input at its end).
  void SetMissing(bool missing) { missing_ = missing; }
  bool KeyPressed() override { return !missing_ && input_.Ready(); }
  // Moves the fake clock to the next key; with none left, ends the program
  // as a missing keyboard does (exit 255), so a test never hangs. Keys are
  // typed as the PC gives them: a 0 and the byte after it are one extended
  // key.
  Key ReadKey() override;
  bool Missing() const override { return missing_; }
  int poll_fd() const override { return -1; }
  ScriptedInput& input() { return input_; }

 private:
  ScriptedInput input_;
  FakeClock& clock_;
  bool missing_ = false;
};

class FakeSerialPort : public SerialPort {
 public:
  explicit FakeSerialPort(FakeClock& clock) : input_(clock) {}
  bool WaitTransmitterEmpty(int timeout_ms) override;
  std::size_t TrySend(std::string_view bytes) override;
  bool ShowsDropWithinText() const override { return !texts_whole; }
  bool DataReady() override { return input_.Ready(); }
  std::uint8_t Receive() override { return input_.Pop(); }
  bool CarrierPresent() override;
  bool CarrierAsLastSeen() override { return CarrierPresent(); }
  // Not a real descriptor: only fakes are given it.
  int poll_fd() const override { return kFakeLineFd; }
  static constexpr int kFakeLineFd = 1 << 20;

  void Type(std::string_view keys, std::int64_t after_ms = 0) { input_.Add(keys, after_ms); }
  ScriptedInput& input() { return input_; }
  // Everything sent, as bytes, and the size of each write.
  std::string sent;
  std::vector<std::size_t> writes;
  bool carrier = true;
  // Carrier drops once this many bytes have been sent (-1: never); on a
  // line of whole texts the write that reaches it is cut there and fails.
  long drop_carrier_after = -1;
  // A socket, pty or pipe rather than a modem line: no DCD, and a text may
  // go in one write.
  bool texts_whole = false;
  // The most one write takes (a nearly full transmitter).
  std::size_t write_limit = static_cast<std::size_t>(-1);
  // The transmitter never empties (a peer that stopped reading).
  bool transmitter_stuck = false;
  FakeClock* clock_for_stuck = nullptr;

 private:
  ScriptedInput input_;
};

// A telnet port over a fake line, as the door reads and writes a caller's
// negotiated telnet connection. Received: the data it gives when `wire`
// arrives in these pieces, each read up before the next arrives. Sent: the
// bytes it puts on the line for `data`, each byte written on its own.
std::string TelnetReceived(std::initializer_list<std::string_view> wire);
std::string TelnetSent(std::string_view data);

// Advances the fake clock to the next scripted arrival on either side, or by
// the whole timeout.
class FakeInputWaiter : public InputWaiter {
 public:
  explicit FakeInputWaiter(FakeClock& clock) : clock_(clock) {}
  void WaitForInput(SerialPort* port, Keyboard* keyboard, int timeout_ms) override;
  int waits = 0;

 private:
  FakeClock& clock_;
};

// An environment variable set (or, with nullptr, unset) while the object
// lives, and put back as it was afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh temporary directory that is the current directory while the
// object lives; removed afterwards.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file (relative to the directory) with exactly these bytes.
  void WriteFile(const std::string& name, std::string_view bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
  std::string old_cwd_;
};

}  // namespace natal::testing
