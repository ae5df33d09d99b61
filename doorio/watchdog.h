// The watchdog: the carrier, the caller's minutes and the inactivity limit,
// judged at each check from what the line says of its carrier and from the
// clock. It sends nothing and waits for nothing: the caller's line
// (caller_line.h) runs the check and rings the bells it calls for. Only a
// remote caller is watched.
#pragma once

namespace natal {

struct CallerInfo;
struct LinkState;
struct LocalDateTime;

// What the line is to do after a check that lets the door go on.
enum class WatchVerdict {
  kGoOn,
  kWarn,    // one bell: the door is about to hang up on a silent caller
  kHangUp,  // three bells, a pause of kHangUpPauseMs, then exit code 3
};

inline constexpr int kInactivityBellCount = 3;
inline constexpr int kHangUpPauseMs = 1000;

// Ends the program with exit code 1 when `carrier` is false, and with 2
// when a new minute of `now` leaves the caller none; counts the idle
// minutes while a key is awaited. Only a change of minute is noticed:
// several boundaries between two checks count as one minute.
WatchVerdict JudgeCarrierAndTime(CallerInfo& caller, LinkState& link, bool carrier,
                                 const LocalDateTime& now);

}  // namespace natal
