// The built Natal-K with its caller on a real socket and its console on a
// pseudo-terminal: what the caller receives, and how the line's end (hang-up,
// a caller who stops reading, a port that cannot be opened) ends the door.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "tests/support/birthday_bytes.h"
#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kQuestion[] = "Do you like to reveal your Birth Date ?";

// A board whose caller (Ann Lee) is on file, so a run asks nothing.
class DoorLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteConfig();
    board_.WriteHostFiles();
    board_.WriteBirthdayFileWith("Ann Lee");
  }
  void WriteDrop(const std::string& port) {
    DropFile drop;
    drop.port = port;
    board_.WriteDropFile(drop);
  }
  DoorBoard board_;
};

TEST_F(DoorLineTest, RemoteCallerOnASocketGetsTheRunAndEndsWithZero) {
  DropFile drop;
  drop.line_end = "\n";  // as Linux hosts write it
  board_.WriteDropFile(drop);
  DoorProcess door(board_, DoorOptions{});
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  const std::string received = door.CallerReceived();
  EXPECT_NE(received.find("Ann Lee"), std::string::npos) << received;
  EXPECT_NE(received.find(kGoodbye), std::string::npos) << received;
  // The caller's copy is plain CP437 with CR LF, never the console's drawing.
  EXPECT_EQ(received.find("\x1B[?"), std::string::npos);
}

TEST_F(DoorLineTest, RemoteCallersKeysComeOverTheLine) {
  board_.WriteBirthdayFileWith("Someone Else");
  WriteDrop("COM1");
  DoorProcess door(board_, DoorOptions{});
  ASSERT_TRUE(door.WaitForCaller(kQuestion, 10s)) << door.CallerReceived();
  // A caller's Ctrl-C is an ordinary key, not the sysop's Ctrl-Break: the
  // question ignores it.
  door.CallerTypes("\x03n");
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  EXPECT_NE(door.CallerReceived().find(kGoodbye), std::string::npos);
  // Declined: stored with the not-revealed date, so the caller is not asked again.
  const std::string data = board_.ReadDoorFile("Natal-K.Dat");
  ASSERT_EQ(data.size(), 2u * 39);
  EXPECT_EQ(data.substr(39 + 36), "\x63\x63\x63");
}

TEST_F(DoorLineTest, LocalCallerSendsNothingOnTheLine) {
  WriteDrop("COM0");
  DoorProcess door(board_, DoorOptions{});  // the line is there, unused
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  EXPECT_EQ(door.CallerReceived(), "");
  EXPECT_TRUE(door.WaitForLocal("returning to QuickBBS", 1s)) << door.LocalOutput();
}

// The caller hangs up half a second into the 5.6 s pause: the run ends
// then, not when the pause would have ended, and as the check after the
// pause would have ended it (exit 1, nothing more sent, no login line).
class HangUpInThePause : public DoorLineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HangUpInThePause, EndsTheRunAtOnceWithOne) {
  WriteDrop("COM1");
  DoorOptions options;
  options.line_mode = GetParam();
  DoorProcess door(board_, options);
  // The pause message is the last text before the 5.6 s pause.
  ASSERT_TRUE(door.WaitForCaller("seconds to look birthdays. Thanks !", 10s))
      << door.CallerReceived();
  const auto pause_seen = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(500ms);
  door.HangUp();
  const std::string before = door.CallerReceived();
  EXPECT_EQ(door.WaitForExit(kRunLimit), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - pause_seen, 5600ms - 1s)
      << "the run lasted until the pause ended";
  EXPECT_EQ(before.find(kGoodbye), std::string::npos);
  EXPECT_EQ(door.CallerReceived(), before);
  // The door ended before its log line.
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
}

INSTANTIATE_TEST_SUITE_P(DoorLine, HangUpInThePause, ::testing::Values("fd", "telnet"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           return std::string(param_info.param);
                         });

TEST_F(DoorLineTest, CarrierDroppedInTheMiddleOfATextEndsWithOne) {
  WriteDrop("COM1");
  DoorOptions options;
  options.door_send_buffer = 1;  // the kernel's minimum: full after a few bytes
  DoorProcess door(board_, options);
  door.SetCallerReading(false);
  // The door is held inside its first text by the full transmitter.
  std::this_thread::sleep_for(1s);
  door.HangUp();
  // Well before the stuck-transmitter minute: the hang-up itself ends it.
  EXPECT_EQ(door.WaitForExit(20s), 1);
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
}

TEST_F(DoorLineTest, HangUpWhileWaitingForAKeyEndsWithOneAtOnce) {
  board_.WriteBirthdayFileWith("Someone Else");
  WriteDrop("COM1");
  DoorProcess door(board_, DoorOptions{});
  ASSERT_TRUE(door.WaitForCaller(kQuestion, 10s)) << door.CallerReceived();
  door.HangUp();
  // Not at the next minute: the wait wakes on the hang-up itself.
  EXPECT_EQ(door.WaitForExit(10s), 1);
}

TEST_F(DoorLineTest, HostHangUpSignalEndsWithOne) {
  board_.WriteBirthdayFileWith("Someone Else");
  WriteDrop("COM1");
  for (int signal_number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    DoorProcess door(board_, DoorOptions{});
    ASSERT_TRUE(door.WaitForCaller(kQuestion, 10s)) << door.CallerReceived();
    kill(door.pid(), signal_number);
    EXPECT_EQ(door.WaitForExit(10s), 1);
  }
}

// Another process (a backup tool, a stuck editor) holds a lock on
// Natal-K.Dat while the door wants to append the caller's record: the door
// waits, but the caller hanging up or the host's SIGTERM still ends it at
// once with exit code 1, and nothing is appended.
TEST_F(DoorLineTest, ALockHeldElsewhereNeverHoldsTheDoor) {
  board_.WriteBirthdayFileWith("Someone Else");
  WriteDrop("COM1");
  const std::string data_path = board_.door_dir() + "Natal-K.Dat";
  for (const int signal_number : {0, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    HeldLock holder(data_path);
    ASSERT_TRUE(holder.held());
    DoorProcess door(board_, DoorOptions{});
    ASSERT_TRUE(door.WaitForCaller(kQuestion, 10s)) << door.CallerReceived();
    door.CallerTypes("n");  // declined: the door appends the not-revealed record
    std::this_thread::sleep_for(700ms);
    int status = 0;
    ASSERT_EQ(waitpid(door.pid(), &status, WNOHANG), 0) << "the door did not wait for the lock";
    const auto start = std::chrono::steady_clock::now();
    if (signal_number == 0) {
      door.HangUp();
    } else {
      kill(door.pid(), signal_number);
    }
    EXPECT_EQ(door.WaitForExit(10s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(board_.ReadDoorFile("Natal-K.Dat").size(), 39u);
  }
}

TEST_F(DoorLineTest, CallerWhoStopsReadingIsLostAfterAMinute) {
  WriteDrop("COM1");
  // More greetings than the smallest transmitter holds, however few the
  // writes that carry them.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  std::string records = board_.ReadDoorFile("Natal-K.Dat");
  for (int i = 0; i < 400; ++i) {
    records += RecordBytes("Member " + std::to_string(i), today.tm_mday, today.tm_mon + 1, 70);
  }
  board_.WriteDoorFile("Natal-K.Dat", records);
  DoorOptions options;
  options.door_send_buffer = 1;  // the kernel's minimum: full after a few bytes
  DoorProcess door(board_, options);
  door.SetCallerReading(false);
  // 60 s of a full transmitter, then lost carrier; never the whole run.
  EXPECT_EQ(door.WaitForExit(120s), 1);
  door.SetCallerReading(true);
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
}

// The caller on the door's own standard I/O (here the pty): no local screen.
class StdioLineTest : public DoorLineTest {
 protected:
  void SetUp() override {
    DoorLineTest::SetUp();
    board_.WriteBirthdayFileWith("Someone Else");
    WriteDrop("COM1");
    options_.com = 0;
    options_.env = {"NATAL_COM1=stdio"};
  }
  DoorOptions options_;
};

TEST_F(StdioLineTest, RawDuringTheRunAndRestoredAfter) {
  DoorProcess door(board_, options_);
  ASSERT_TRUE(door.WaitForLocal(kQuestion, 10s)) << door.LocalOutput();
  termios during{};
  ASSERT_TRUE(door.LocalTermios(during));
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  door.LocalTypes("n");
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  termios after{};
  ASSERT_TRUE(door.LocalTermios(after));
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{ICANON | ECHO | ISIG});
  EXPECT_NE(door.LocalOutput().find(kGoodbye), std::string::npos);
}

TEST_F(StdioLineTest, TerminalHangUpEndsWithOne) {
  DoorProcess door(board_, options_);
  ASSERT_TRUE(door.WaitForLocal(kQuestion, 10s)) << door.LocalOutput();
  door.CloseLocal();
  EXPECT_EQ(door.WaitForExit(10s), 1);
}

TEST_F(DoorLineTest, PortThatCannotBeOpenedIsARunTimeError) {
  WriteDrop("COM2");
  DoorOptions options;
  options.com = 0;
  options.env = {"NATAL_COM2=" + board_.root() + "/no-such-tty"};
  DoorProcess door(board_, options);
  EXPECT_EQ(door.WaitForExit(kRunLimit), 2);
  EXPECT_TRUE(door.WaitForLocal("Runtime error 002", 1s)) << door.LocalOutput();
  EXPECT_NE(door.LocalOutput().find("no-such-tty"), std::string::npos);
}

TEST_F(DoorLineTest, DefaultSerialDeviceThatCannotBeOpened) {
  WriteDrop("COM1");
  DoorOptions options;
  options.com = 0;           // NATAL_COM1 unset: /dev/ttyS0
  options.as_nobody = true;  // root could open it whatever its mode
  DoorProcess door(board_, options);
  if (!door.skip_reason().empty()) GTEST_SKIP() << door.skip_reason();
  const int code = door.WaitForExit(kRunLimit);
  if (code == 0) GTEST_SKIP() << "/dev/ttyS0 opens for this user";
  EXPECT_TRUE(code == 2 || code == 5 || code >= 160) << code;
  EXPECT_TRUE(door.WaitForLocal("Runtime error", 1s)) << door.LocalOutput();
  EXPECT_NE(door.LocalOutput().find("/dev/ttyS0"), std::string::npos);
}

TEST_F(DoorLineTest, MissingDropFileEndsWithFiveAndNoMessage) {
  DoorProcess door(board_, DoorOptions{});
  EXPECT_EQ(door.WaitForExit(kRunLimit), 5);
  EXPECT_EQ(door.CallerReceived(), "");
  EXPECT_EQ(door.LocalOutput().find("error"), std::string::npos) << door.LocalOutput();
}

}  // namespace
}  // namespace natal::testing
