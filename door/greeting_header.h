// The header above the birthday list: today's weekday, date and time.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace natal {

struct DoorIo;

// "Sunday" .. "Saturday", indexed by the clock's weekday (0 = Sunday).
std::string_view WeekdayName(int weekday);

// The parts of the header's date: "21-" for days 1 to 31, "Dec-" for
// months 1 to 12, "93" for the years 1990 to 2050; empty for any other.
std::string DayText(int day);
std::string_view MonthText(int month);
std::string YearText(int year);

// "Birthday Greetings from the Tuesday ≤ 21-Dec-93, 14:05 ≥" and a line
// holding one space. One clock reading serves the weekday, date and time,
// so the header never straddles midnight.
void ShowGreetingHeader(DoorIo& io);
// "≤ 21-Dec-93, 14:05 ≥" and the line end, for the reading `now`.
void ShowDateTime(DoorIo& io, const LocalDateTime& now);

}  // namespace natal
