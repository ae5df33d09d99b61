#include "platform/input_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/hang_up_latch.h"
#include "platform/keyboard.h"
#include "platform/serial_port.h"

namespace natal {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A keyboard that is only a descriptor to poll.
class DescriptorKeyboard : public Keyboard {
 public:
  DescriptorKeyboard(int fd, bool missing) : fd_(fd), missing_(missing) {}
  bool KeyPressed() override { return false; }
  Key ReadKey() override { return {}; }
  bool Missing() const override { return missing_; }
  int poll_fd() const override { return fd_; }

 private:
  int fd_;
  bool missing_;
};

// How long a wait with a long timeout took, in ms.
template <typename Action>
long WaitedMs(Action before_wait, SerialPort* port, Keyboard* keyboard, int timeout_ms) {
  before_wait();
  const auto start = steady_clock::now();
  SystemInputWaiter().WaitForInput(port, keyboard, timeout_ms);
  return static_cast<long>(
      std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count());
}

class InputWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line_), 0);
    ASSERT_EQ(pipe(keys_), 0);
    setenv("NATAL_COM1", ("fd:" + std::to_string(line_[0])).c_str(), 1);
    port_ = OpenSerialPort(0);
  }
  void TearDown() override {
    port_.reset();
    for (int fd : {line_[0], line_[1], keys_[0], keys_[1]}) {
      if (fd >= 0) close(fd);
    }
    unsetenv("NATAL_COM1");
  }
  int line_[2] = {-1, -1};
  int keys_[2] = {-1, -1};
  std::unique_ptr<SerialPort> port_;
};

// "Wakes" means well before the 20 s timeout; these are not speed checks.
constexpr int kLongTimeoutMs = 20000;
constexpr long kWokeMs = 10000;

TEST_F(InputWaitTest, TimeoutEndsAQuietWait) {
  DescriptorKeyboard keyboard(keys_[0], false);
  EXPECT_GE(WaitedMs([] {}, port_.get(), &keyboard, 50), 40);
}

TEST_F(InputWaitTest, WakesForEitherSide) {
  DescriptorKeyboard keyboard(keys_[0], false);
  EXPECT_LT(WaitedMs([&] { ASSERT_EQ(write(line_[1], "k", 1), 1); }, port_.get(), &keyboard,
                     kLongTimeoutMs),
            kWokeMs);
  ASSERT_TRUE(port_->DataReady());
  port_->Receive();
  EXPECT_LT(WaitedMs([&] { ASSERT_EQ(write(keys_[1], "q", 1), 1); }, port_.get(), &keyboard,
                     kLongTimeoutMs),
            kWokeMs);
}

TEST_F(InputWaitTest, EitherSideMayBeMissing) {
  EXPECT_LT(WaitedMs([&] { ASSERT_EQ(write(keys_[1], "q", 1), 1); }, nullptr,
                     std::make_unique<DescriptorKeyboard>(keys_[0], false).get(), kLongTimeoutMs),
            kWokeMs);
  DescriptorKeyboard no_descriptor(-1, false);
  EXPECT_LT(WaitedMs([&] { ASSERT_EQ(write(line_[1], "k", 1), 1); }, port_.get(), &no_descriptor,
                     kLongTimeoutMs),
            kWokeMs);
}

TEST_F(InputWaitTest, KeyboardAtItsEndIsNotPolled) {
  // /dev/null is always readable; polling it would make every wait spin.
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  DescriptorKeyboard missing(null_fd, true);
  EXPECT_GE(WaitedMs([] {}, port_.get(), &missing, 50), 40);
  close(null_fd);
}

TEST_F(InputWaitTest, HangUpWakesTheWait) {
  EXPECT_LT(WaitedMs(
                [&] {
                  close(line_[1]);
                  line_[1] = -1;
                },
                port_.get(), nullptr, kLongTimeoutMs),
            kWokeMs);
}

TEST_F(InputWaitTest, HangUpSignalWakesTheWait) {
  // In a child: the signal latches "no carrier" for the whole process.
  // A fresh process: the signal must reach neither this one nor its pipe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread sender([] {
          std::this_thread::sleep_for(milliseconds(100));
          kill(getpid(), SIGHUP);
        });
        const long waited = WaitedMs([] {}, port_.get(), nullptr, kLongTimeoutMs);
        sender.join();
        // A signal before the wait returns at once, too.
        const long again = WaitedMs([] {}, port_.get(), nullptr, kLongTimeoutMs);
        _exit(waited < kWokeMs && again < kWokeMs && !port_->CarrierPresent() ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace natal
