// The built Natal-K with its caller on a real TCP connection: a caller who
// hangs up, by closing or by half-closing (a FIN the door's writes still
// get past), is lost carrier from the moment the door sees it, on fd:N and
// telnet:N alike, and no log line or record is made for a caller who has
// gone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

constexpr char kPauseMessage[] = "seconds to look birthdays. Thanks !";

// A loopback TCP connection: the door's end and the caller's.
class TcpLine {
 public:
  TcpLine() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    if (listener < 0 || bind(listener, any, sizeof address) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, any, &size) != 0) {
      ADD_FAILURE() << "no loopback listener";
    }
    caller_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(caller_, any, sizeof address) != 0) ADD_FAILURE() << "connect";
    door_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
  }
  ~TcpLine() {
    for (int fd : {door_, caller_}) {
      if (fd >= 0) close(fd);
    }
  }
  int door_end() const { return door_; }

  // Reads what the door sent until `text` is among it or `limit` passed.
  bool ReadUntil(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (received_.find(text) == std::string::npos && steady_clock::now() < deadline) {
      pollfd p{caller_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(caller_, buffer, sizeof buffer);
      if (n <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_.find(text) != std::string::npos;
  }
  const std::string& received() const { return received_; }

  void Close() {
    close(caller_);
    caller_ = -1;
  }
  void HalfClose() { shutdown(caller_, SHUT_WR); }

 private:
  int door_ = -1;
  int caller_ = -1;
  std::string received_;
};

struct HangUpCase {
  const char* what;
  const char* line_mode;
  bool half_close;  // shutdown(SHUT_WR): the caller still reads
  friend void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.what; }
};

class TcpHangUp : public ::testing::TestWithParam<HangUpCase> {
 protected:
  void SetUp() override {
    board_.WriteConfig();
    board_.WriteHostFiles();
    board_.WriteDropFile(DropFile{});
  }
  DoorOptions Options() const {
    DoorOptions options;
    options.line_mode = GetParam().line_mode;
    options.given_line = line_.door_end();
    return options;
  }
  void HangUp() {
    if (GetParam().half_close) {
      line_.HalfClose();
    } else {
      line_.Close();
    }
  }
  DoorBoard board_;
  TcpLine line_;
};

// Before, the pause ended at the hang-up but the goodbye still went in one
// write that the half-closed connection took, and the run logged the login
// and ended with 0: the host was told the caller was still there.
TEST_P(TcpHangUp, InThePauseEndsWithOneAndNoLoginLine) {
  board_.WriteBirthdayFileWith("Ann Lee");
  DoorProcess door(board_, Options());
  ASSERT_TRUE(line_.ReadUntil(kPauseMessage, 15s)) << line_.received();
  std::this_thread::sleep_for(500ms);
  HangUp();
  EXPECT_EQ(door.WaitForExit(kRunLimit), 1);
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
  if (GetParam().half_close) {
    // Nothing more was sent to the caller who only stopped talking.
    line_.ReadUntil(kGoodbye, 500ms);
    EXPECT_EQ(line_.received().find(kGoodbye), std::string::npos) << line_.received();
  }
}

// A new caller who has gone before the welcome: no "new user" line, no
// record, exit code 1.
TEST_P(TcpHangUp, BeforeTheWelcomeLogsNoNewUser) {
  board_.WriteBirthdayFileWith("Someone Else");
  const std::string data_before = board_.ReadDoorFile("Natal-K.Dat");
  HangUp();
  DoorProcess door(board_, Options());
  EXPECT_EQ(door.WaitForExit(kRunLimit), 1);
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
  EXPECT_EQ(board_.ReadDoorFile("Natal-K.Dat"), data_before);
}

INSTANTIATE_TEST_SUITE_P(DoorLine, TcpHangUp,
                         ::testing::Values(HangUpCase{"fd_close", "fd", false},
                                           HangUpCase{"fd_half_close", "fd", true},
                                           HangUpCase{"telnet_close", "telnet", false},
                                           HangUpCase{"telnet_half_close", "telnet", true}),
                         [](const ::testing::TestParamInfo<HangUpCase>& param_info) {
                           return param_info.param.what;
                         });

}  // namespace
}  // namespace natal::testing
