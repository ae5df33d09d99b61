#include <poll.h>
#include <time.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/serial_signals.h"

namespace natal {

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

  bool Delay(int milliseconds) override {
    // An absolute deadline on the monotonic clock: a signal that wakes the
    // wait early (other than a hang-up) resumes it for what is left, and a
    // change of the wall clock does not stretch or cut the wait.
    const std::int64_t deadline = MonotonicNs() + std::int64_t{milliseconds} * 1000000;
    for (;;) {
      if (HangUpSignalled()) return false;
      const std::int64_t left = deadline - MonotonicNs();
      if (left <= 0) return true;
      const timespec timeout{static_cast<time_t>(left / 1000000000),
                             static_cast<long>(left % 1000000000)};
      pollfd signal_pipe{HangUpSignalFd(), POLLIN, 0};
      // Before the hang-up handlers exist there is no pipe: a plain sleep.
      if (ppoll(&signal_pipe, signal_pipe.fd >= 0 ? 1 : 0, &timeout, nullptr) > 0) {
        DrainHangUpSignalFd();  // the flag above is the truth
      }
    }
  }

 private:
  static std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  }
};

}  // namespace

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

}  // namespace natal
