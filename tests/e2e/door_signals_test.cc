// The built Natal-K and the signals a host or a fault sends it: the host's
// SIGTERM and SIGHUP end it at once wherever it waits, and whatever signal
// ends it, the caller's line and the descriptors it shares with the host
// are left as they were found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/birthday_bytes.h"
#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// The last lines before each wait, whole: every check of their characters
// is behind the door by then.
constexpr char kPauseMessage[] = "seconds to look birthdays. Thanks ! \xAE \xAE\r\n";
constexpr char kGoodbye[] = "Please wait, returning to QuickBBS ...\r\n";

// A remote caller on file, so the run asks nothing and goes straight to
// the greetings, the 5.6 s pause and the 300 ms goodbye.
class DoorSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteConfig();
    board_.WriteHostFiles();
    board_.WriteBirthdayFileWith("Ann Lee");
    board_.WriteDropFile(DropFile{});
  }
  DoorBoard board_;
};

struct StopCase {
  const char* what;
  int signal_number;
  const char* last_text;  // what the caller has received when the signal comes
  std::chrono::milliseconds into_the_wait;
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.what; }
};

class HostStopCases : public DoorSignalTest, public ::testing::WithParamInterface<StopCase> {};

// Before, the pause and the goodbye slept to their end: a host stopping 40
// doors had to kill the ones that were pausing.
TEST_P(HostStopCases, EndTheTimedWaitAtOnceWithOne) {
  const StopCase& c = GetParam();
  DoorProcess door(board_, DoorOptions{});
  ASSERT_TRUE(door.WaitForCaller(c.last_text, 15s)) << door.CallerReceived();
  std::this_thread::sleep_for(c.into_the_wait);
  const auto sent = steady_clock::now();
  kill(door.pid(), c.signal_number);
  EXPECT_EQ(door.WaitForExit(10s), 1);
  EXPECT_LT(steady_clock::now() - sent, 500ms);
  // Ended where it was: no login line after the goodbye.
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
}

INSTANTIATE_TEST_SUITE_P(
    DoorSignal, HostStopCases,
    ::testing::Values(StopCase{"term_in_the_pause", SIGTERM, kPauseMessage, 1000ms},
                      StopCase{"hup_in_the_pause", SIGHUP, kPauseMessage, 1000ms},
                      StopCase{"term_in_the_goodbye", SIGTERM, kGoodbye, 0ms}),
    [](const ::testing::TestParamInfo<StopCase>& param_info) { return param_info.param.what; });

// The caller's line as the host hands it over, kept open by the test so it
// can read back what the door left on it.
class HostLine {
 public:
  enum class Kind { kPtyPath, kPtyDescriptor, kSocketDescriptor };
  explicit HostLine(Kind kind) : kind_(kind) {
    if (kind == Kind::kSocketDescriptor) {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
      door_end_ = pair[0];
      host_end_ = pair[1];
      return;
    }
    host_end_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (host_end_ < 0 || grantpt(host_end_) != 0 || unlockpt(host_end_) != 0) return;
    path_ = ptsname(host_end_);
    door_end_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~HostLine() {
    for (int fd : {door_end_, host_end_}) {
      if (fd >= 0) close(fd);
    }
  }
  bool ok() const { return door_end_ >= 0 && host_end_ >= 0; }
  bool is_tty() const { return kind_ != Kind::kSocketDescriptor; }
  // How the door is told about the line.
  void GiveTo(DoorOptions& options) const {
    if (kind_ == Kind::kPtyPath) {
      options.com = 0;
      options.env.push_back("NATAL_COM1=" + path_);
    } else {
      options.given_line = door_end_;
    }
  }
  tcflag_t LocalModes() const {
    termios t{};
    return tcgetattr(door_end_, &t) == 0 ? t.c_lflag : 0;
  }
  int StatusFlags() const { return fcntl(door_end_, F_GETFL); }
  bool NonBlocking() const { return (StatusFlags() & O_NONBLOCK) != 0; }
  // The door has sent the caller something.
  bool HasOutput() const {
    pollfd p{host_end_, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
  }
  // The door has taken the line over: raw, or it has written to it.
  bool TakenOver() const { return is_tty() ? (LocalModes() & ICANON) == 0 : HasOutput(); }
  // A small send buffer on the door's end, so a caller who reads nothing
  // fills it soon.
  void ShrinkSocketBuffer() const {
    int small = 4096;
    setsockopt(door_end_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  }

 private:
  Kind kind_;
  int door_end_ = -1;
  int host_end_ = -1;
  std::string path_;
};

struct EndCase {
  int signal_number;
  int exit_code;
  friend void PrintTo(const EndCase& c, std::ostream* out) { *out << strsignal(c.signal_number); }
};

class SignalEndCases : public DoorSignalTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  // A door built with AddressSanitizer handles SIGSEGV itself (a report and
  // exit 1) unless told not to; the program's own path is what is tested.
  static std::string SanitizerLeavesSegvAlone() {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    std::string value =
        inherited != nullptr && *inherited != '\0' ? inherited + std::string(":") : "";
    return "ASAN_OPTIONS=" + value + "handle_segv=0";
  }
};

constexpr tcflag_t kCooked = ICANON | ECHO | ISIG;

// Whatever signal ends the door, the caller's tty is cooked again and a
// descriptor the host shares is blocking again, as the host left them; the
// sysop's terminal too. Before, only SIGTERM and SIGHUP, which end through
// the normal way out, did that for the line.
TEST_P(SignalEndCases, LeaveTheLineAndTheSharedDescriptorsAsFound) {
  const EndCase& c = GetParam();
  using Kind = HostLine::Kind;
  for (Kind kind : {Kind::kPtyPath, Kind::kPtyDescriptor, Kind::kSocketDescriptor}) {
    SCOPED_TRACE(kind == Kind::kPtyPath         ? "a pty as the port"
                 : kind == Kind::kPtyDescriptor ? "fd:N of a pty"
                                                : "fd:N of a socket");
    HostLine line(kind);
    ASSERT_TRUE(line.ok());
    const bool was_non_blocking = line.NonBlocking();
    const tcflag_t modes_before = line.LocalModes() & kCooked;
    if (line.is_tty()) {
      ASSERT_EQ(modes_before, kCooked);
    }
    DoorOptions options;
    options.env.push_back(SanitizerLeavesSegvAlone());
    line.GiveTo(options);
    DoorProcess door(board_, options);
    const auto limit = steady_clock::now() + 10s;
    while (!line.TakenOver() && steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(line.TakenOver()) << "the door never took the line over";
    termios console{};
    ASSERT_TRUE(door.LocalTermios(console));
    ASSERT_EQ(console.c_lflag & ICANON, 0u) << "the sysop's terminal is not raw yet";

    kill(door.pid(), c.signal_number);
    EXPECT_EQ(door.WaitForExit(10s), c.exit_code);
    EXPECT_EQ(line.LocalModes() & kCooked, modes_before);
    EXPECT_EQ(line.NonBlocking(), was_non_blocking);
    ASSERT_TRUE(door.LocalTermios(console));
    EXPECT_EQ(console.c_lflag & kCooked, kCooked);
  }
}

// The caller on the door's own standard I/O (the pty here): its line
// discipline comes back too.
TEST_P(SignalEndCases, LeaveStandardIoAsFoundWhenItIsTheLine) {
  DoorOptions options;
  options.com = 0;
  options.env = {"NATAL_COM1=stdio", SanitizerLeavesSegvAlone()};
  DoorProcess door(board_, options);
  termios modes{};
  const auto limit = steady_clock::now() + 10s;
  while (door.LocalTermios(modes) && (modes.c_lflag & ICANON) != 0 && steady_clock::now() < limit) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(modes.c_lflag & ICANON, 0u) << "the door never took the line over";
  kill(door.pid(), GetParam().signal_number);
  EXPECT_EQ(door.WaitForExit(10s), GetParam().exit_code);
  ASSERT_TRUE(door.LocalTermios(modes));
  EXPECT_EQ(modes.c_lflag & kCooked, kCooked);
}

INSTANTIATE_TEST_SUITE_P(DoorSignal, SignalEndCases,
                         ::testing::Values(EndCase{SIGQUIT, 128 + SIGQUIT},
                                           EndCase{SIGSEGV, 128 + SIGSEGV},
                                           EndCase{SIGABRT, 128 + SIGABRT},
                                           EndCase{SIGINT, 128 + SIGINT},
                                           EndCase{SIGUSR1, 128 + SIGUSR1},
                                           EndCase{SIGXCPU, 128 + SIGXCPU}, EndCase{SIGTERM, 1}),
                         [](const ::testing::TestParamInfo<EndCase>& param_info) {
                           return std::string(sigabbrev_np(param_info.param.signal_number));
                         });

// SIGKILL runs no handler, so nothing can be put back after it: a flag the
// door set on the host's descriptor would stay, in the file description the
// host shares. The door sets none: a killed door leaves the host's socket
// or pty with the flags the host gave it. Before, it made them
// non-blocking for the run.
TEST_F(DoorSignalTest, SigkillInTheMiddleOfATextLeavesTheHostsFlags) {
  // Enough greetings today to fill any transmitter the caller does not empty.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  std::string records = RecordBytes("Ann Lee", 1 + today.tm_mday % 28, 1, 70);
  for (int i = 0; i < 2000; ++i) {
    records += RecordBytes("Member " + std::to_string(i), today.tm_mday, today.tm_mon + 1, 70);
  }
  board_.WriteDoorFile("Natal-K.Dat", records);
  using Kind = HostLine::Kind;
  for (Kind kind : {Kind::kSocketDescriptor, Kind::kPtyDescriptor}) {
    SCOPED_TRACE(kind == Kind::kPtyDescriptor ? "fd:N of a pty" : "fd:N of a socket");
    HostLine line(kind);
    ASSERT_TRUE(line.ok());
    if (!line.is_tty()) line.ShrinkSocketBuffer();
    const int flags_before = line.StatusFlags();
    ASSERT_GE(flags_before, 0);
    DoorOptions options;
    line.GiveTo(options);
    DoorProcess door(board_, options);
    const auto limit = steady_clock::now() + 10s;
    while (!line.HasOutput() && steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(line.HasOutput()) << "the door never wrote to the line";
    // The caller reads nothing: the greetings stop in the middle, the door
    // waiting for room.
    std::this_thread::sleep_for(500ms);
    kill(door.pid(), SIGKILL);
    EXPECT_EQ(door.WaitForExit(10s), 128 + SIGKILL);
    EXPECT_EQ(line.StatusFlags(), flags_before);
  }
}

struct LocalStopCase {
  const char* what;
  int signal_number;
  bool on_file;           // false: the caller is asked for a birth date
  const char* last_text;  // what the console shows when the signal comes
  friend void PrintTo(const LocalStopCase& c, std::ostream* out) { *out << c.what; }
};

class LocalStopCases : public DoorSignalTest,
                       public ::testing::WithParamInterface<LocalStopCase> {};

// The sysop's own run at the console (port COM0): the host's SIGTERM or
// SIGHUP ends it with exit code 1 wherever it waits, the console's key wait
// included, with the terminal put back and no login line. Before, the
// handlers came only with a serial port, and the run died of the signal.
TEST_P(LocalStopCases, EndTheRunWithOne) {
  const LocalStopCase& c = GetParam();
  DropFile drop;
  drop.port = "COM0";
  board_.WriteDropFile(drop);
  if (!c.on_file) board_.WriteBirthdayFileWith("Someone Else");
  DoorOptions options;
  options.com = 0;
  DoorProcess door(board_, options);
  ASSERT_TRUE(door.WaitForLocal(c.last_text, 15s)) << door.LocalOutput();
  std::this_thread::sleep_for(300ms);
  const std::string log_before = board_.ReadQbbsFile("SYSTEM.LOG");
  kill(door.pid(), c.signal_number);
  EXPECT_EQ(door.WaitForExit(10s), 1);
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), log_before) << "a login line after the signal";
  termios console{};
  ASSERT_TRUE(door.LocalTermios(console));
  EXPECT_EQ(console.c_lflag & kCooked, kCooked);
}

constexpr char kQuestion[] = "Do you like to reveal your Birth Date ?";

INSTANTIATE_TEST_SUITE_P(
    DoorSignal, LocalStopCases,
    ::testing::Values(
        LocalStopCase{"term_in_the_pause", SIGTERM, true, "seconds to look birthdays. Thanks !"},
        LocalStopCase{"hup_in_the_pause", SIGHUP, true, "seconds to look birthdays. Thanks !"},
        LocalStopCase{"term_at_the_question", SIGTERM, false, kQuestion},
        LocalStopCase{"hup_at_the_question", SIGHUP, false, kQuestion}),
    [](const ::testing::TestParamInfo<LocalStopCase>& param_info) {
      return param_info.param.what;
    });

// The local caller's record waits for a lock another process holds on
// Natal-K.Dat: SIGTERM ends that wait too, at once, and nothing is written.
TEST_F(DoorSignalTest, LocalRunWaitingForALockEndsWithOne) {
  DropFile drop;
  drop.port = "COM0";
  board_.WriteDropFile(drop);
  board_.WriteBirthdayFileWith("Someone Else");
  HeldLock holder(board_.door_dir() + "Natal-K.Dat");
  ASSERT_TRUE(holder.held());
  DoorOptions options;
  options.com = 0;
  DoorProcess door(board_, options);
  ASSERT_TRUE(door.WaitForLocal(kQuestion, 15s)) << door.LocalOutput();
  door.LocalTypes("n");  // declined: the door appends the not-revealed record
  std::this_thread::sleep_for(500ms);
  kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.WaitForExit(10s), 1);
  EXPECT_EQ(board_.ReadDoorFile("Natal-K.Dat").size(), 39u);
}

struct StuckOutputCase {
  const char* what;
  int com;  // 0: the sysop's own run at the console
  DoorOptions::FullPipe pipe;
  int signal_number;
  friend void PrintTo(const StuckOutputCase& c, std::ostream* out) { *out << c.what; }
};

class StuckOutputCases : public DoorSignalTest,
                         public ::testing::WithParamInterface<StuckOutputCase> {};

// Standard output a pipe the host stopped reading: the door's write of its
// screen copy waits, and the host's SIGTERM or SIGHUP ends that wait as it
// ends every other, with exit code 1 and no login line. Before, the write
// waited outside the one wait and the door had to be killed.
TEST_P(StuckOutputCases, EndWithOne) {
  const StuckOutputCase& c = GetParam();
  DropFile drop;
  if (c.com == 0) drop.port = "COM0";
  board_.WriteDropFile(drop);
  DoorOptions options;
  options.com = c.com;
  options.piped_stdio = true;
  options.full_standard_output = c.pipe;
  DoorProcess door(board_, options);
  // Long enough for the door to meet the full pipe at its welcome.
  std::this_thread::sleep_for(500ms);
  kill(door.pid(), c.signal_number);
  EXPECT_EQ(door.WaitForExit(10s), 1) << door.LocalOutput();
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
}

// The same when the stuck write is the report of a failed file operation
// (Natal-K.Cfg a directory: error 5), the run's first output.
TEST_F(DoorSignalTest, StuckErrorReportEndsWithOne) {
  std::filesystem::remove(board_.door_dir() + "Natal-K.Cfg");
  std::filesystem::create_directory(board_.door_dir() + "Natal-K.Cfg");
  DoorOptions options;
  options.piped_stdio = true;
  options.full_standard_output = DoorOptions::FullPipe::kBlocking;
  DoorProcess door(board_, options);
  std::this_thread::sleep_for(500ms);
  kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.WaitForExit(10s), 1) << door.LocalOutput();
}

INSTANTIATE_TEST_SUITE_P(
    DoorSignal, StuckOutputCases,
    ::testing::Values(
        StuckOutputCase{"local_blocking_term", 0, DoorOptions::FullPipe::kBlocking, SIGTERM},
        StuckOutputCase{"local_blocking_hup", 0, DoorOptions::FullPipe::kBlocking, SIGHUP},
        StuckOutputCase{"local_nonblocking_term", 0, DoorOptions::FullPipe::kNonBlocking, SIGTERM},
        StuckOutputCase{"local_nonblocking_hup", 0, DoorOptions::FullPipe::kNonBlocking, SIGHUP},
        StuckOutputCase{"remote_blocking_term", 1, DoorOptions::FullPipe::kBlocking, SIGTERM},
        StuckOutputCase{"remote_nonblocking_hup", 1, DoorOptions::FullPipe::kNonBlocking, SIGHUP}),
    [](const ::testing::TestParamInfo<StuckOutputCase>& param_info) {
      return param_info.param.what;
    });

}  // namespace
}  // namespace natal::testing
