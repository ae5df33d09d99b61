#include "platform/wait.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <chrono>

namespace natal {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

template <typename Action>
long MsTaken(Action action) {
  const auto start = steady_clock::now();
  action();
  return static_cast<long>(
      std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count());
}

// Only the descriptor that has something is reported, so a caller watching
// two tells them apart; a deadline that has passed still looks once.
TEST(Wait, ReportsWhichDescriptorIsReady) {
  int quiet[2], busy[2];
  ASSERT_EQ(pipe(quiet), 0);
  ASSERT_EQ(pipe(busy), 0);
  ASSERT_EQ(write(busy[1], "x", 1), 1);
  std::array<WaitWatch, 3> watches{WaitWatch{quiet[0], POLLIN, 0}, WaitWatch{-1, POLLIN, 0},
                                   WaitWatch{busy[0], POLLIN, 0}};
  EXPECT_EQ(Wait(watches, Deadline::In(0)), WaitEnd::kReady);
  EXPECT_EQ(watches[0].revents, 0);
  EXPECT_EQ(watches[1].revents, 0);
  EXPECT_EQ(watches[2].revents, POLLIN);
  std::array<WaitWatch, 1> nothing{WaitWatch{quiet[0], POLLIN, 0}};
  EXPECT_EQ(Wait(nothing, Deadline::In(0)), WaitEnd::kTimedOut);
  for (int fd : {quiet[0], quiet[1], busy[0], busy[1]}) close(fd);
}

void IgnoreAlarm(int) {}

// A signal that is not a hang-up resumes the wait, unless the caller asks
// to be woken by it (the keyboard, for a resize or Ctrl-C).
TEST(Wait, OtherSignalsEndItOnlyWhenAsked) {
  struct sigaction action = {};
  action.sa_handler = IgnoreAlarm;
  struct sigaction old_action = {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  auto alarm_in_20ms = [] {
    itimerval timer = {};
    timer.it_value.tv_usec = 20000;
    setitimer(ITIMER_REAL, &timer, nullptr);
  };
  WaitEnd end = WaitEnd::kReady;
  alarm_in_20ms();
  EXPECT_GE(MsTaken([&] { end = Wait({}, Deadline::In(200)); }), 200);
  EXPECT_EQ(end, WaitEnd::kTimedOut);
  alarm_in_20ms();
  EXPECT_LT(
      MsTaken([&] { end = Wait({}, Deadline::In(5000), WaitOptions{.signals_end_wait = true}); }),
      2500);
  EXPECT_EQ(end, WaitEnd::kSignal);
  sigaction(SIGALRM, &old_action, nullptr);
}

// The wait between tries of a held lock: bytes typed ahead on the line do
// not wake it (it would spin), the line's hang-up does.
TEST(WaitForHangUp, WakesForTheLinesHangUpButNotForItsData) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(write(pair[1], "typed", 5), 5);
  WaitEnd end = WaitEnd::kReady;
  EXPECT_GE(MsTaken([&] { end = WaitForHangUp(pair[0], Deadline::In(300)); }), 250);
  EXPECT_EQ(end, WaitEnd::kTimedOut);
  close(pair[1]);
  EXPECT_LT(MsTaken([&] { end = WaitForHangUp(pair[0], Deadline::In(300)); }), 200);
  EXPECT_EQ(end, WaitEnd::kReady);
  close(pair[0]);
}

}  // namespace
}  // namespace natal
