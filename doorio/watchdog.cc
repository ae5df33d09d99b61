/*
 * Charges the caller one minute when the clock's minute differs from the stamp kept in the link
 * state; lost carrier or spent time throws ProgramExit, idleness only returns a verdict.
 */
#include "doorio/watchdog.h"

#include <cstdint>

#include "doorio/caller_info.h"
#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "platform/clock.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

std::uint16_t MinuteStamp(const LocalDateTime& now) {
  return static_cast<std::uint16_t>(now.hour * 60 + now.minute);
}

WatchVerdict CountOneMinute(CallerInfo& caller, LinkState& link) {
  // Counted in int: a drop file's -32768 must not wrap round to 32767.
  const int minutes_left = caller.minutes_left - 1;
  // Thrown before the store: a caller with 1 minute left ends here, minutes_left still 1.
  if (minutes_left < 1) throw ProgramExit{exit_code::kNoMinutesLeft};
  caller.minutes_left = static_cast<std::int16_t>(minutes_left);

  if (!link.waiting_for_key) return WatchVerdict::kGoOn;
  // From 3, successive minutes give 2 (go on), 1 (warn), 0 (hang up).
  --link.idle_minutes_left;
  if (link.idle_minutes_left == 1) return WatchVerdict::kWarn;
  if (link.idle_minutes_left == 0) return WatchVerdict::kHangUp;
  return WatchVerdict::kGoOn;
}

}  // namespace

WatchVerdict JudgeCarrierAndTime(CallerInfo& caller, LinkState& link, bool carrier,
                                 const LocalDateTime& now) {
  if (!carrier) throw ProgramExit{exit_code::kCarrierLost};
  const std::uint16_t stamp = MinuteStamp(now);
  // Compared for inequality, not order, so midnight (1439 to 0) still counts as one minute.
  if (stamp == link.last_minute_stamp) return WatchVerdict::kGoOn;
  link.last_minute_stamp = stamp;
  return CountOneMinute(caller, link);
}

}  // namespace natal
