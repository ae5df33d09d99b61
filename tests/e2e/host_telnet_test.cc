// Whole calls through natal-host with the system's telnet client on a
// pseudo-terminal: the host's questions, the door's enrolment of a new
// caller, the greeting read back, and the call coming back to the host;
// once through the host's filtered QuickBBS board, once as a DOOR32 host
// that hands the door the caller's socket.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/fakes.h"
#include "tests/support/host_process.h"
#include "tests/support/qbbs_records.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The telnet client on a pty of its own, its screen output kept as bytes.
class TelnetClient {
 public:
  explicit TelnetClient(int port) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execlp("telnet", "telnet", "127.0.0.1", std::to_string(port).c_str(), nullptr);
      _exit(127);
    }
  }
  ~TelnetClient() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  // Waits until the output so far holds `text`.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 15s) {
    const auto end = Clock::now() + limit;
    while (seen_.find(text) == std::string::npos) {
      if (Clock::now() >= end || !Read(end)) return false;
    }
    return true;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Waits for telnet to end; its exit status, or -1.
  int WaitForEnd(std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (!Read(std::min(end, Clock::now() + 50ms))) std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  const std::string& seen() const { return seen_; }

 private:
  bool Read(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once telnet has gone
    seen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  pid_t pid_ = -1;
  int master_ = -1;
  std::string seen_;
};

TEST(HostTelnet, NewCallerDeclinesAndComesBackToTheHost) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  HostProcess host(board);
  ASSERT_NE(host.port(), 0) << "natal-host did not start";
  TelnetClient telnet(host.port());
  ASSERT_TRUE(telnet.started());

  ASSERT_TRUE(telnet.WaitFor("What is your first name? ")) << telnet.seen();
  telnet.Type("eVE\r");
  ASSERT_TRUE(telnet.WaitFor("What is your last name? ")) << telnet.seen();
  // A slip corrected with Backspace does not reach the name.
  telnet.Type("Testerq\x7f\r");
  ASSERT_TRUE(telnet.WaitFor("Where are you calling from? ")) << telnet.seen();
  telnet.Type("Testville\r");
  ASSERT_TRUE(telnet.WaitFor("colours (Y/n)? ")) << telnet.seen();
  telnet.Type("\r");
  ASSERT_TRUE(telnet.WaitFor("CP437 or ASCII (u/C/a)? ")) << telnet.seen();
  telnet.Type("\r");

  ASSERT_TRUE(telnet.WaitFor("v4.35, Eve Tester")) << telnet.seen();
  ASSERT_TRUE(telnet.WaitFor("Do you like to reveal your Birth Date ? [")) << telnet.seen();
  const std::size_t asked_at = telnet.seen().size();
  telnet.Type("N");
  ASSERT_TRUE(telnet.WaitFor("No")) << telnet.seen();
  // The greeting header is read back after the answer.
  ASSERT_TRUE(telnet.WaitFor("Birthday Greetings from the")) << telnet.seen();
  EXPECT_NE(telnet.seen().find("Birthday Greetings from the", asked_at), std::string::npos);
  ASSERT_TRUE(telnet.WaitFor("Please wait, returning to QuickBBS ...", 20s)) << telnet.seen();
  // Enter kept the host's default, the board's own CP437.
  EXPECT_NE(telnet.seen().find("\xAF \xAF "), std::string::npos) << telnet.seen();
  ASSERT_TRUE(telnet.WaitFor("Back at the host. Goodbye, Eve Tester!")) << telnet.seen();
  const int status = telnet.WaitForEnd();
  EXPECT_NE(status, -1) << "telnet stayed connected";

  EXPECT_TRUE(host.WaitForLog("node 1: 127.0.0.1: Eve Tester: Natal-K ended with exit code 0", 5s));
  EXPECT_EQ(host.Stop(), 0);

  EXPECT_EQ(dir.ReadFile("board/qbbs/USERS.BBS"),
            UserRecord("Sysop Demo") + CountedField("Eve Tester", 35) + std::string(122, '\0'));
  EXPECT_EQ(dir.ReadFile("board/door/Natal-K.Dat"),
            CountedField("Eve Tester", 35) + std::string("\x63\x63\x63"));
  const std::string log = dir.ReadFile("board/qbbs/SYSTEM.LOG");
  EXPECT_NE(log.find("  > Eve Tester new user to "), std::string::npos) << log;
  EXPECT_NE(log.find("  > Eve Tester no Reveal birth date!\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  > Eve Tester login "), std::string::npos) << log;
}

// The DOOR32 door reads the telnet client itself: whatever the client
// negotiates, the date typed is the date stored.
TEST(HostTelnet, Door32CallWithTheSystemTelnetClient) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  // --utf8 makes UTF-8 the answer Enter gives, for this drop as for the other.
  HostProcess host(board, {"--drop", "door32", "--utf8"});
  ASSERT_NE(host.port(), 0) << "natal-host did not start";
  TelnetClient telnet(host.port());
  ASSERT_TRUE(telnet.started());

  ASSERT_TRUE(telnet.WaitFor("What is your first name? ")) << telnet.seen();
  telnet.Type("Dee\r");
  ASSERT_TRUE(telnet.WaitFor("What is your last name? ")) << telnet.seen();
  telnet.Type("Thirtytwo\r");
  ASSERT_TRUE(telnet.WaitFor("Where are you calling from? ")) << telnet.seen();
  telnet.Type("Socketville\r");
  ASSERT_TRUE(telnet.WaitFor("colours (Y/n)? ")) << telnet.seen();
  telnet.Type("y");
  ASSERT_TRUE(telnet.WaitFor("CP437 or ASCII (U/c/a)? ")) << telnet.seen();
  telnet.Type("\r");

  ASSERT_TRUE(telnet.WaitFor("v4.35, Dee Thirtytwo")) << telnet.seen();
  ASSERT_TRUE(telnet.WaitFor("Do you like to reveal your Birth Date ? [")) << telnet.seen();
  telnet.Type("Y");
  ASSERT_TRUE(telnet.WaitFor("DD/MM/YY")) << telnet.seen();
  telnet.Type("090266");
  ASSERT_TRUE(telnet.WaitFor("correctly ? ")) << telnet.seen();
  telnet.Type("Y");
  ASSERT_TRUE(telnet.WaitFor("Please wait, returning to QuickBBS ...", 20s)) << telnet.seen();
  // The door's marks reach the UTF-8 terminal as UTF-8.
  EXPECT_NE(telnet.seen().find("\xC2\xBB \xC2\xBB "), std::string::npos) << telnet.seen();
  EXPECT_EQ(telnet.seen().find("\xAF \xAF "), std::string::npos) << telnet.seen();
  ASSERT_TRUE(telnet.WaitFor("Back at the host. Goodbye, Dee Thirtytwo!")) << telnet.seen();
  EXPECT_NE(telnet.WaitForEnd(), -1) << "telnet stayed connected";

  EXPECT_TRUE(
      host.WaitForLog("node 1: 127.0.0.1: Dee Thirtytwo: Natal-K ended with exit code 0", 5s));
  EXPECT_EQ(host.Stop(), 0);

  EXPECT_EQ(dir.ReadFile("board/door/Natal-K.Dat"),
            CountedField("Dee Thirtytwo", 35) + std::string("\x09\x02\x42"));
  // No QuickBBS file on the node: the door logged beside itself, and the
  // host kept its own user record.
  EXPECT_FALSE(dir.Exists("board/nodes/1/DORINFO1.DEF"));
  EXPECT_FALSE(dir.Exists("board/nodes/1/SYSTEM.LOG"));
  EXPECT_EQ(dir.ReadFile("board/qbbs/SYSTEM.LOG"), "");
  const std::string log = dir.ReadFile("board/door/Natal-K.Log");
  EXPECT_NE(log.find("  > Dee Thirtytwo new user to "), std::string::npos) << log;
  EXPECT_NE(log.find("  > Dee Thirtytwo login "), std::string::npos) << log;
  EXPECT_EQ(dir.ReadFile("board/qbbs/USERS.BBS"),
            UserRecord("Sysop Demo") + CountedField("Dee Thirtytwo", 35) + std::string(122, '\0'));
}

}  // namespace
}  // namespace natal::testing
