// SYSTEM.LOG lines: "07-Mar-91 09:05  > " and the event's text, CR LF.
#pragma once

#include <string>

#include "platform/clock.h"

namespace natal {

struct DoorRun;

enum class LogEventType { kLogin, kNewUser, kDeclined, kFlagSet, kConfigSaved };

// The 15-character date-time stamp of a log line.
std::string LogStamp(const LocalDateTime& when);

// Appends the event's line to the SYSTEM.LOG named by line 1 of Natal-K.Cfg
// (read afresh). For every event but kFlagSet the caller name is first
// capitalised and stored back; kFlagSet reads SYSINFO.BBS again.
void LogEvent(DoorRun& run, LogEventType event);

}  // namespace natal
