// The local date and time, the monotonic clock, and waiting. One reading
// gives the date, weekday and time together, so a date and a time used
// together never straddle midnight. Elapsed time (a give-up after a
// minute) is measured on the monotonic clock, which a change of the time of
// day does not move; the tests' fake clock drives both. Nothing waits by spinning: Delay sleeps in
// the one wait (wait.h), which also watches the hang-up pipe and the caller's line, so the host's
// SIGTERM or SIGHUP, or the caller hanging up, ends the wait at once instead of after it.
#pragma once

#include <cstdint>

namespace natal {

struct LocalDateTime {
  int year = 1980;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int weekday = 0;  // 0 = Sunday
  int hour = 0;     // 0 to 23
  int minute = 0;   // 0 to 59
  int second = 0;   // 0 to 59
  int millisecond = 0;
};

enum class DelayEnd { kWhole, kHangUpSignal, kLineHungUp };

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
  // Milliseconds on the one monotonic clock (wait.h's MonotonicMs): only
  // differences mean anything.
  virtual std::int64_t MonotonicMs() = 0;
  // Waits `milliseconds`, ending early for a hang-up signal (SIGHUP,
  // SIGTERM, before the wait or during it) and for the hang-up of
  // `line_fd` (the caller's line; -1 for none). Bytes the caller types do
  // not end it.
  [[nodiscard]] virtual DelayEnd Delay(int milliseconds, int line_fd) = 0;
};

// The machine's clock in the local time zone.
Clock& SystemClock();

}  // namespace natal
