#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/program_exit.h"

namespace natal {
namespace {

void ClearPortVariables() {
  for (int n = 1; n <= 4; ++n) unsetenv(("NATAL_COM" + std::to_string(n)).c_str());
}

// Reads what the peer end has received, waiting briefly for it.
std::string ReadPeer(int fd, std::size_t want) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    char buffer[256];
    // Never more than wanted: a pty hands out its bytes in pieces of any size.
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, want - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// COM2 on one end of a socket pair; the test holds the other end (the caller).
class SocketPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPortVariables();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    setenv("NATAL_COM2", ("fd:" + std::to_string(fds_[0])).c_str(), 1);
    port_ = OpenSerialPort(1);
  }
  void TearDown() override {
    port_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    ClearPortVariables();
  }
  void CloseCaller() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int door_fd() const { return fds_[0]; }
  int caller_fd() const { return fds_[1]; }

  int fds_[2] = {-1, -1};
  std::unique_ptr<SerialPort> port_;
};

TEST_F(SocketPortTest, BytesGoBothWays) {
  EXPECT_TRUE(port_->CarrierPresent());
  EXPECT_FALSE(port_->DataReady());
  for (char c : std::string("Hi\r\n\xAE")) {
    ASSERT_TRUE(port_->WaitTransmitterEmpty(1000));
    ASSERT_EQ(port_->TrySend(std::string_view(&c, 1)), 1u);
  }
  EXPECT_EQ(ReadPeer(caller_fd(), 5), "Hi\r\n\xAE");

  ASSERT_EQ(write(caller_fd(), "yN\x1B", 3), 3);
  std::string received;
  for (int tries = 0; tries < 200 && received.size() < 3; ++tries) {
    if (port_->DataReady()) {
      received.push_back(static_cast<char>(port_->Receive()));
    } else {
      usleep(5000);
    }
  }
  EXPECT_EQ(received, "yN\x1B");
  EXPECT_FALSE(port_->DataReady());
  EXPECT_TRUE(port_->CarrierPresent());
  EXPECT_EQ(port_->poll_fd(), door_fd());
}

TEST_F(SocketPortTest, CarrierLostWhenCallerCloses) {
  CloseCaller();
  EXPECT_FALSE(port_->CarrierPresent());
  EXPECT_FALSE(port_->DataReady());
  // Writing to a peer that is gone must not kill us with SIGPIPE.
  port_->TrySend("x");
  EXPECT_FALSE(port_->CarrierPresent());
}

TEST_F(SocketPortTest, CarrierLostWhenCallerShutsDown) {
  for (int how : {SHUT_WR, SHUT_RDWR}) {
    SCOPED_TRACE(how);
    TearDown();
    SetUp();
    ASSERT_EQ(shutdown(caller_fd(), how), 0);
    EXPECT_FALSE(port_->CarrierPresent());
  }
}

TEST_F(SocketPortTest, BytesBeforeHangUpAreStillReceived) {
  ASSERT_EQ(write(caller_fd(), "Y", 1), 1);
  CloseCaller();
  ASSERT_TRUE(port_->DataReady());
  EXPECT_EQ(port_->Receive(), 'Y');
  EXPECT_FALSE(port_->DataReady());  // then the end of file
  EXPECT_FALSE(port_->CarrierPresent());
}

TEST_F(SocketPortTest, WriteErrorMeansNoCarrier) {
  // The caller stops reading for good: our writes fail with EPIPE while
  // the socket still looks open for reading.
  ASSERT_EQ(shutdown(caller_fd(), SHUT_RD), 0);
  ASSERT_TRUE(port_->CarrierPresent());
  port_->TrySend("a");
  port_->TrySend("b");
  EXPECT_FALSE(port_->CarrierPresent());
}

// The check before each byte asks nothing of the socket: a hang-up shows
// there once a write has met it, while the full check sees it at once.
TEST_F(SocketPortTest, CarrierAsLastSeenLearnsOfAHangUpFromTheWrite) {
  CloseCaller();
  EXPECT_TRUE(port_->CarrierAsLastSeen());
  EXPECT_EQ(port_->TrySend("x"), 0u);  // the write meets the hang-up
  EXPECT_FALSE(port_->CarrierAsLastSeen());
  EXPECT_FALSE(port_->CarrierPresent());
}

TEST_F(SocketPortTest, TrySendOnAFullTransmitterWritesNothingAndReturnsAtOnce) {
  int small = 4096;
  setsockopt(door_fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  long sent = 0;
  while (port_->TrySend("z") == 1) ASSERT_LT(++sent, 10'000'000) << "the socket never filled";
  EXPECT_TRUE(port_->CarrierAsLastSeen());  // a slow peer is not a lost one
  EXPECT_EQ(ReadPeer(caller_fd(), static_cast<std::size_t>(sent)).size(),
            static_cast<std::size_t>(sent));
  EXPECT_TRUE(port_->WaitTransmitterEmpty(2000));
  EXPECT_EQ(port_->TrySend("z"), 1u);
}

TEST_F(SocketPortTest, FullTransmitterTimesOutAndEmptiesAgain) {
  int small = 4096;
  setsockopt(door_fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  long sent = 0;
  while (port_->WaitTransmitterEmpty(0)) {
    ASSERT_EQ(port_->TrySend("z"), 1u);
    ASSERT_LT(++sent, 10'000'000) << "the socket never filled";
  }
  EXPECT_FALSE(port_->WaitTransmitterEmpty(200));
  EXPECT_TRUE(port_->CarrierPresent());  // a slow peer is not a lost one
  // The caller reads again: the transmitter empties.
  EXPECT_EQ(ReadPeer(caller_fd(), static_cast<std::size_t>(sent)).size(),
            static_cast<std::size_t>(sent));
  EXPECT_TRUE(port_->WaitTransmitterEmpty(2000));
}

// The host's descriptor keeps its flags through the run, not only after
// it: a door killed with SIGKILL cannot put anything back.
TEST_F(SocketPortTest, HostsDescriptorFlagsAreNeverChanged) {
  const int before = fcntl(door_fd(), F_GETFL);
  ASSERT_EQ(before & O_NONBLOCK, 0);
  EXPECT_EQ(port_->TrySend("abc"), 3u);
  EXPECT_FALSE(port_->DataReady());
  EXPECT_EQ(fcntl(door_fd(), F_GETFL), before);
  port_.reset();
  EXPECT_EQ(fcntl(door_fd(), F_GETFL), before);
}

// fd:N of a pty the host keeps blocking: with nobody reading, writes stop
// when it is full instead of blocking (so the give-up can come), reads
// never wait, and the flags stay the host's.
TEST(SharedPtyPort, NeverWaitsAndLeavesTheFlags) {
  ClearPortVariables();
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int before = fcntl(slave, F_GETFL);
  ASSERT_EQ(before & O_NONBLOCK, 0);
  setenv("NATAL_COM1", ("fd:" + std::to_string(slave)).c_str(), 1);
  {
    auto port = OpenSerialPort(0);
    EXPECT_FALSE(port->ShowsDropWithinText());
    const std::string text(1000, 'z');
    std::size_t total = 0;
    // The kernel moves a pty's bytes on to the reader's side a moment after
    // a write, which can make room again: fill until it stays full.
    bool stays_full = false;
    for (int round = 0; round < 50 && !stays_full; ++round) {
      for (std::size_t taken = 1; taken > 0; total += taken) {
        taken = port->TrySend(text);
        ASSERT_LT(total, 10'000'000u) << "the pty never filled";
      }
      stays_full = !port->WaitTransmitterEmpty(200);
    }
    EXPECT_GT(total, 0u);
    EXPECT_TRUE(port->CarrierAsLastSeen());  // full, not gone
    EXPECT_TRUE(stays_full);
    EXPECT_FALSE(port->DataReady());
    EXPECT_EQ(fcntl(slave, F_GETFL), before);
    ASSERT_EQ(write(master, "k", 1), 1);
    EXPECT_EQ(ReadPeer(master, 4096).size(), 4096u);
    EXPECT_TRUE(port->WaitTransmitterEmpty(2000));
    std::string got;
    for (int tries = 0; tries < 200 && got.empty(); ++tries) {
      if (port->DataReady()) {
        got.push_back(static_cast<char>(port->Receive()));
      } else {
        usleep(5000);
      }
    }
    EXPECT_EQ(got, "k");
  }
  EXPECT_EQ(fcntl(slave, F_GETFL), before);
  close(master);
  close(slave);
  ClearPortVariables();
}

// SIGHUP and SIGTERM latch "no carrier"; run in a child so the signal stays
// out of the other tests.
class HangUpSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(HangUpSignalTest, MeansNoCarrier) {
  const int signal_number = GetParam();
  // A fresh process: the signal must reach neither this one nor its pipe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        setenv("NATAL_COM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
        auto port = OpenSerialPort(0);
        const bool before = port->CarrierPresent();
        raise(signal_number);
        const bool after = port->CarrierPresent();
        _exit(before && !after ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, HangUpSignalTest, ::testing::Values(SIGHUP, SIGTERM));

// COM1 on a pseudo-terminal's slave device, named by its path.
class PtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPortVariables();
    char name[256];
    termios settings{};
    cfmakeraw(&settings);
    settings.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    settings.c_oflag |= OPOST | ONLCR;
    settings.c_iflag |= ICRNL;
    settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS7 | PARENB;
    cfsetispeed(&settings, B2400);
    cfsetospeed(&settings, B2400);
    ASSERT_EQ(openpty(&master_, &slave_, name, &settings, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    setenv("NATAL_COM1", name, 1);
    port_ = OpenSerialPort(0);
  }
  void TearDown() override {
    port_.reset();
    if (master_ >= 0) close(master_);
    close(slave_);
    ClearPortVariables();
  }
  int master_ = -1, slave_ = -1;
  termios before_{};
  std::unique_ptr<SerialPort> port_;
};

TEST_F(PtyPortTest, RawForTheRunWithSpeedAndFramingKept) {
  termios during{};
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_iflag & ICRNL, 0u);
  EXPECT_EQ(during.c_cflag, before_.c_cflag);
  EXPECT_EQ(cfgetospeed(&during), B2400);

  // No line editing, no CR/LF mangling: bytes arrive as typed, at once.
  ASSERT_EQ(write(master_, "a\r", 2), 2);
  std::string got;
  for (int tries = 0; tries < 200 && got.size() < 2; ++tries) {
    if (port_->DataReady()) {
      got.push_back(static_cast<char>(port_->Receive()));
    } else {
      usleep(5000);
    }
  }
  EXPECT_EQ(got, "a\r");
  ASSERT_EQ(port_->TrySend("\n"), 1u);
  EXPECT_EQ(ReadPeer(master_, 1), "\n");  // no ONLCR
}

TEST_F(PtyPortTest, DisciplineRestoredWhenThePortIsGone) {
  port_.reset();
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_EQ(after.c_cflag, before_.c_cflag);
}

TEST_F(PtyPortTest, CarrierFollowsTheMasterSide) {
  // A pty has no modem lines: the hang-up test stands in for DCD.
  EXPECT_TRUE(port_->CarrierPresent());
  close(master_);
  master_ = -1;
  EXPECT_FALSE(port_->CarrierPresent());
  EXPECT_FALSE(port_->DataReady());
  EXPECT_TRUE(port_->WaitTransmitterEmpty(1000));  // nothing to wait for
  port_->TrySend("x");
}

TEST(SerialPortOpen, DevicesThatCannotBeUsed) {
  struct Case {
    const char* setting;
    int number;
  };
  const Case cases[] = {
      {"fd:987", DosErrorFromErrno(EBADF, IoDirection::kOpen)},
      {"fd:", DosErrorFromErrno(EBADF, IoDirection::kOpen)},
      {"fd:x1", DosErrorFromErrno(EBADF, IoDirection::kOpen)},
      {"fd:-3", DosErrorFromErrno(EBADF, IoDirection::kOpen)},
      {"/dev/natal-no-such-tty", dos_error::kFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ClearPortVariables();
    setenv("NATAL_COM3", c.setting, 1);
    try {
      OpenSerialPort(2);
      ADD_FAILURE() << "opened";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_NE(error.ReportLine().find(c.setting), std::string::npos) << error.ReportLine();
    }
  }
  ClearPortVariables();
}

// The connection a DOOR32.SYS names is used when NATAL_COMn is unset, and
// only then.
TEST(SerialPortSetting, DropFileConnectionIsTheFallback) {
  ClearPortVariables();
  EXPECT_EQ(SerialPortSetting(0, "telnet:7"), "telnet:7");
  setenv("NATAL_COM1", "stdio", 1);
  EXPECT_EQ(SerialPortSetting(0, "telnet:7"), "stdio");
  ClearPortVariables();

  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  {
    // telnet: on a real descriptor: 0xFF goes out doubled, commands never
    // come in as bytes.
    auto port = OpenSerialPort(0, "telnet:" + std::to_string(fds[0]));
    ASSERT_EQ(port->TrySend("\xFF"), 1u);
    EXPECT_EQ(ReadPeer(fds[1], 2), "\xFF\xFF");
    ASSERT_EQ(write(fds[1], "\xFF\xFB\x31k", 4), 4);
    std::string received;
    for (int tries = 0; tries < 200 && received.empty(); ++tries) {
      if (port->DataReady()) {
        received.push_back(static_cast<char>(port->Receive()));
      } else {
        usleep(1000);
      }
    }
    EXPECT_EQ(received, "k");
  }
  close(fds[0]);
  close(fds[1]);

  try {
    OpenSerialPort(0, "telnet:987");
    ADD_FAILURE() << "opened";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), dos_error::kDeviceReadFault);
    EXPECT_NE(error.ReportLine().find("COM1 (telnet:987)"), std::string::npos)
        << error.ReportLine();
  }
}

TEST(SerialPortSetting, NamesTheConnection) {
  ClearPortVariables();
  EXPECT_EQ(SerialPortSetting(0), "/dev/ttyS0");
  EXPECT_EQ(SerialPortSetting(3), "/dev/ttyS3");
  EXPECT_FALSE(AnySerialPortOnStandardIo());
  setenv("NATAL_COM2", "fd:5", 1);
  setenv("NATAL_COM4", "", 1);  // empty is as unset
  EXPECT_EQ(SerialPortSetting(1), "fd:5");
  EXPECT_EQ(SerialPortSetting(3), "/dev/ttyS3");
  EXPECT_FALSE(AnySerialPortOnStandardIo());
  setenv("NATAL_COM3", "stdio", 1);
  EXPECT_TRUE(AnySerialPortOnStandardIo());
  ClearPortVariables();
}

}  // namespace
}  // namespace natal

namespace natal {
namespace {

// With standard output closed, a device opened for the caller's line must
// not take descriptor 1, or the local screen would go to the caller.
TEST(SerialPortOpen, DeviceStaysOffTheStandardDescriptors) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(0);
    close(1);
    setenv("NATAL_COM1", name, 1);
    int code = 0;
    try {
      const auto port = OpenSerialPort(0);
      code = port->poll_fd() > 2 ? 0 : 1;
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace natal
