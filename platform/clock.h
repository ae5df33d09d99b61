// The local date and time, and waiting. One reading gives the date, weekday
// and time together, so a date and a time used together never straddle
// midnight. Nothing waits by spinning: Delay sleeps in the kernel, in a
// poll() that also watches the hang-up pipe, so the host's SIGTERM or SIGHUP
// ends the wait at once instead of after it.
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

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
  // Waits `milliseconds`; false when a hang-up signal (SIGHUP, SIGTERM)
  // came, before or during the wait, and the wait ended early.
  [[nodiscard]] virtual bool Delay(int milliseconds) = 0;
};

// The machine's clock in the local time zone.
Clock& SystemClock();

}  // namespace natal
