#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace natal {

int Clock::MillisecondsToNextMinute() {
  const LocalDateTime now = Now();
  const int into_minute = now.second * 1000 + now.millisecond;
  return 60000 - into_minute;
}

namespace {

class SystemClockImpl : public Clock {
 public:
  LocalDateTime Now() override {
    // One reading for date and time together, so the two never straddle
    // midnight.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    LocalDateTime result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.weekday = local.tm_wday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    // A leap second shows as the last second of its minute.
    result.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return result;
  }

  void Delay(int milliseconds) override {
    if (milliseconds <= 0) return;
    // An absolute deadline on the monotonic clock: a signal that wakes the
    // sleep early restarts it for what is left, and a change of the wall
    // clock does not stretch or cut the wait.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

}  // namespace natal
