/*
 * Runs the door's timing, input and line code in-process against simulated time, so waits take no
 * real time. A clock holds the present moment, and scripted bytes carry the fake time they arrive.
 * Reading a key, waiting for input or delaying moves that clock forward, which in turn makes
 * further bytes due. Fakes that are to work together must therefore share one clock, and it must
 * outlive them. The rest gives tests a private directory and environment variables, both put back
 * on destruction; these are process-wide, so such objects should be destroyed in reverse order of
 * creation.
 */
#include "tests/support/fakes.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/program_exit.h"
#include "platform/telnet_filter.h"

namespace natal::testing {
namespace {

namespace ch = std::chrono;

// Counts civil days from 1970-01-01 and ignores time zones: 1970-01-02 00:00:01 gives (86400 + 1)
// * 1000 = 86401000. Earlier dates come out negative.
std::int64_t ToMs(int year, int month, int day, int hour, int minute, int second) {
  const ch::sys_days days{ch::year{year} / ch::month{static_cast<unsigned>(month)} /
                          ch::day{static_cast<unsigned>(day)}};
  return (static_cast<std::int64_t>(days.time_since_epoch().count()) * 86400 + hour * 3600 +
          minute * 60 + second) *
         1000;
}

}  // namespace

FakeClock::FakeClock(int year, int month, int day, int hour, int minute, int second) {
  Set(year, month, day, hour, minute, second);
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  // Scripted arrivals and a planned line hang-up are stored as absolute times on this same scale,
  // so setting the clock also changes how soon they are due.
  now_ms_ = ToMs(year, month, day, hour, minute, second);
}

LocalDateTime FakeClock::Now() {
  // Rounds down, also before 1970, so that the time of day never goes negative. At -1 ms the day
  // is -1 and the remainder 86399999, which is 23:59:59.999; plain division would give day 0 and
  // -1 ms.
  const std::int64_t day_count =
      now_ms_ >= 0 ? now_ms_ / 86400000 : (now_ms_ - 86399999) / 86400000;
  const std::int64_t ms_of_day = now_ms_ - day_count * 86400000;
  const ch::sys_days days{ch::days{day_count}};
  const ch::year_month_day ymd{days};
  LocalDateTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  // Sunday is 0 and Saturday 6.
  t.weekday = static_cast<int>(ch::weekday{days}.c_encoding());
  t.hour = static_cast<int>(ms_of_day / 3600000);
  t.minute = static_cast<int>(ms_of_day / 60000 % 60);
  t.second = static_cast<int>(ms_of_day / 1000 % 60);
  t.millisecond = static_cast<int>(ms_of_day % 1000);
  return t;
}

DelayEnd FakeClock::Delay(int milliseconds, int line_fd) {
  // Runs before the checks, so a callback that signals a hang-up or sets one on the line affects
  // this very delay.
  if (on_delay) on_delay();
  if (hang_up_) return DelayEnd::kHangUpSignal;
  std::int64_t waited = milliseconds;
  const bool line_watched = line_fd >= 0 && line_hang_up_ms_ >= 0;
  // A hang-up 300 ms ahead cuts a 1000 ms delay to 300, and one already past cuts it to 0. One due
  // exactly at the end still counts as a whole delay.
  if (line_watched) waited = std::clamp<std::int64_t>(line_hang_up_ms_ - now_ms_, 0, waited);
  Advance(waited);
  delayed_ms_ += waited;
  return waited < milliseconds ? DelayEnd::kLineHungUp : DelayEnd::kWhole;
}

void ScriptedInput::Add(std::string_view bytes, std::int64_t after_ms) {
  for (char c : bytes) {
    // Items are served in the order added, not by time: a byte added later with an earlier arrival
    // waits behind those before it.
    items_.push_back(Item{clock_.now_ms() + after_ms, static_cast<std::uint8_t>(c)});
  }
}

bool ScriptedInput::Ready() const {
  return !items_.empty() && items_.front().at_ms <= clock_.now_ms();
}

std::uint8_t ScriptedInput::Pop() {
  if (items_.empty()) throw std::logic_error("scripted input read past its end");
  const std::uint8_t byte = items_.front().byte;
  items_.pop_front();
  return byte;
}

std::int64_t ScriptedInput::NextArrival() const {
  return items_.empty() ? -1 : items_.front().at_ms;
}

Key FakeKeyboard::ReadKey() {
  auto next_byte = [this] {
    if (missing_ || input_.Empty()) throw ProgramExit{kKeyboardExitCode};
    // Advances only for a byte still to come; for one already due the difference could be negative
    // and turn the clock back.
    if (!input_.Ready()) clock_.Advance(input_.NextArrival() - clock_.now_ms());
    return input_.Pop();
  };
  const std::uint8_t byte = next_byte();
  if (byte != 0) return Key{byte, false};
  // The second byte of an extended key may have its own arrival time and move the clock again. A 0
  // with nothing after it ends the program.
  return Key{next_byte(), true};
}

bool FakeSerialPort::WaitTransmitterEmpty(int timeout_ms) {
  if (!transmitter_stuck) return true;
  // Passes the whole timeout, so a caller that measures its patience on this clock reaches its
  // limit.
  if (clock_for_stuck != nullptr) clock_for_stuck->Advance(timeout_ms);
  return false;
}

std::size_t FakeSerialPort::TrySend(std::string_view bytes) {
  if (transmitter_stuck) return 0;
  std::size_t take = std::min(bytes.size(), write_limit);
  // A modem line's drop is seen by the check before the byte; a write on
  // any other line meets it.
  if (texts_whole && !carrier) return 0;
  if (texts_whole && drop_carrier_after >= 0) {
    // With a drop after 10 bytes and 8 sent, room is 2: a 5-byte write takes 2 and loses the
    // carrier. A 2-byte write fits and keeps it; the next non-empty one takes 0 and loses it. The
    // signed arithmetic keeps room at 0 when more has already been sent.
    const std::size_t room = static_cast<std::size_t>(
        std::max<long>(0, drop_carrier_after - static_cast<long>(sent.size())));
    if (take > room) {
      take = room;
      carrier = false;  // the write met the hang-up
    }
  }
  sent.append(bytes.substr(0, take));
  writes.push_back(take);
  return take;
}

bool FakeSerialPort::CarrierPresent() {
  if (!texts_whole && drop_carrier_after >= 0 &&
      static_cast<long>(sent.size()) >= drop_carrier_after) {
    // The drop is recorded here, at the check, and stays: raising the limit later does not bring
    // the carrier back.
    carrier = false;
  }
  return carrier;
}

std::string TelnetReceived(std::initializer_list<std::string_view> wire) {
  FakeClock clock;
  auto line = std::make_unique<FakeSerialPort>(clock);
  // Taken before the move, because the port owns the line afterwards; the reference is good only
  // while the port lives.
  FakeSerialPort& raw = *line;
  const std::unique_ptr<SerialPort> port = MakeTelnetPort(std::move(line));
  std::string data;
  for (const std::string_view piece : wire) {
    raw.Type(piece);
    while (port->DataReady()) data += static_cast<char>(port->Receive());
  }
  return data;
}

std::string TelnetSent(std::string_view data) {
  FakeClock clock;
  auto line = std::make_unique<FakeSerialPort>(clock);
  FakeSerialPort& raw = *line;
  const std::unique_ptr<SerialPort> port = MakeTelnetPort(std::move(line));
  for (std::size_t i = 0; i < data.size(); ++i) port->TrySend(data.substr(i, 1));
  return raw.sent;
}

void FakeInputWaiter::WaitForInput(SerialPort* port, Keyboard* keyboard, int timeout_ms) {
  ++waits;
  std::int64_t until = clock_.now_ms() + timeout_ms;
  auto consider = [&](std::int64_t at) {
    // The earliest arrival wins: at 1000 with a 500 ms timeout, a byte due at 1200 moves the clock
    // to 1200. An arrival already past leaves it where it is.
    if (at >= 0 && at < until) until = at;
  };
  if (auto* fake = dynamic_cast<FakeSerialPort*>(port)) consider(fake->input().NextArrival());
  if (auto* fake = dynamic_cast<FakeKeyboard*>(keyboard)) {
    // Keys queued on a missing keyboard are never reported as pressed, so they must not end the
    // wait.
    if (!fake->Missing()) consider(fake->input().NextArrival());
  }
  if (until > clock_.now_ms()) clock_.Advance(until - clock_.now_ms());
}

ScopedTempDir::ScopedTempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "natal-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  old_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // Leaves the directory before it is removed. The error-code overloads keep filesystem failures
  // from throwing out of the destructor.
  std::filesystem::current_path(old_cwd_, ignored);
  // Make everything removable again (tests take permissions away).
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  // Copied before the change, since setenv may invalidate the pointer. An unset variable leaves
  // the optional empty, which differs from one set to an empty text.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

void ScopedTempDir::WriteFile(const std::string& name, std::string_view bytes) const {
  const auto full = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
}

std::string ScopedTempDir::ReadFile(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened yields an empty string, just as an empty file does; Exists tells
  // a missing one apart.
  out << in.rdbuf();
  return out.str();
}

bool ScopedTempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::path(path_) / name);
}

}  // namespace natal::testing
