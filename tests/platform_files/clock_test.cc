#include "platform/clock.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/hang_up_latch.h"

namespace natal {
namespace {

TEST(SystemClock, NowIsTheLocalTime) {
  // time() reads the coarse clock, which can still show the last second
  // while the clock the programs read has turned: read the same clock.
  const auto seconds = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  };
  const time_t before = seconds();
  const LocalDateTime now = SystemClock().Now();
  const time_t after = seconds();
  tm local{};
  localtime_r(&before, &local);
  if (before != after) GTEST_SKIP() << "the second turned during the test";
  EXPECT_EQ(now.year, local.tm_year + 1900);
  EXPECT_EQ(now.month, local.tm_mon + 1);
  EXPECT_EQ(now.day, local.tm_mday);
  EXPECT_EQ(now.weekday, local.tm_wday);
  EXPECT_EQ(now.hour, local.tm_hour);
  EXPECT_EQ(now.minute, local.tm_min);
  EXPECT_EQ(now.second, local.tm_sec);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LT(now.millisecond, 1000);
}

void IgnoreAlarm(int) {}

// A signal during the wait does not cut it short.
TEST(SystemClock, DelaySleepsTheWholeTimeDespiteSignals) {
  struct sigaction action = {};
  action.sa_handler = IgnoreAlarm;  // no SA_RESTART: the sleep sees EINTR
  struct sigaction old_action = {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  itimerval timer = {};
  timer.it_value.tv_usec = 10000;
  timer.it_interval.tv_usec = 10000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SystemClock().Delay(120, -1), DelayEnd::kWhole);
  const auto slept = std::chrono::steady_clock::now() - start;
  timer = {};
  setitimer(ITIMER_REAL, &timer, nullptr);
  sigaction(SIGALRM, &old_action, nullptr);
  EXPECT_GE(slept, std::chrono::milliseconds(120));
}

// SIGTERM or SIGHUP ends the wait at once, whether it came during the
// wait or before it; in a child, which the handlers then belong to.
TEST(SystemClock, DelayEndsAtOnceForAHangUpSignal) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallHangUpHandlers();
      close(ready[1]);  // handlers in place: the parent may signal
      const auto start = std::chrono::steady_clock::now();
      const DelayEnd first = SystemClock().Delay(20000, -1);
      const auto waited = std::chrono::steady_clock::now() - start;
      // Once a hang-up came, every later wait ends at once too.
      const DelayEnd later = SystemClock().Delay(20000, -1);
      _exit(first == DelayEnd::kHangUpSignal && later == DelayEnd::kHangUpSignal &&
                    waited < std::chrono::seconds(5)
                ? 0
                : 1);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 0);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // most likely in the wait now
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// The caller's line: bytes typed during the pause do not end it, the
// caller hanging up does.
TEST(SystemClock, DelayEndsForTheLinesHangUpButNotForItsBytes) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(write(pair[1], "typed", 5), 5);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SystemClock().Delay(100, pair[0]), DelayEnd::kWhole);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  close(pair[1]);
  const auto hung_up = std::chrono::steady_clock::now();
  EXPECT_EQ(SystemClock().Delay(20000, pair[0]), DelayEnd::kLineHungUp);
  EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(10));
  close(pair[0]);
}

}  // namespace
}  // namespace natal
