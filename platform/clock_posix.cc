#include <time.h>

#include "platform/clock.h"
#include "platform/wait.h"

namespace natal {

namespace {

class SystemClockImpl : public Clock {
 public:
  LocalDateTime Now() override {
    // One reading for date and time together, so the two never straddle
    // midnight.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The local time is a function of the second alone, and the watchdog
    // asks before every text: convert once a second, not once a text.
    if (now.tv_sec != converted_second_) {
      localtime_r(&now.tv_sec, &local_);
      converted_second_ = now.tv_sec;
    }
    const tm& local = local_;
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

  std::int64_t MonotonicMs() override { return natal::MonotonicMs(); }

  DelayEnd Delay(int milliseconds, int line_fd) override {
    // A signal other than a hang-up resumes the wait for what is left.
    switch (WaitForHangUp(line_fd, Deadline::In(milliseconds > 0 ? milliseconds : 0))) {
      case WaitEnd::kHangUpSignal:
        return DelayEnd::kHangUpSignal;
      case WaitEnd::kReady:
        return DelayEnd::kLineHungUp;
      case WaitEnd::kTimedOut:
      case WaitEnd::kSignal:
        break;
    }
    return DelayEnd::kWhole;
  }

 private:
  time_t converted_second_ = -1;  // no second converted yet
  tm local_{};
};

}  // namespace

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

}  // namespace natal
