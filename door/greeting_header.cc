/*
 * Writes today's weekday, date and time as a run of short coloured pieces. ShowGreetingHeader
 * reads the clock once and hands that reading to ShowDateTime, which gets the day, month and year
 * texts from the helpers. A helper answers a number out of range with empty text, and that date
 * part is then left out. Day and month carry their own hyphen, so a part left out takes its
 * separator along.
 */
#include "door/greeting_header.h"

#include <array>
#include <cstdio>
#include <string>

#include "doorio/door_io.h"
#include "doorio/output.h"
#include "platform/palette.h"

namespace natal {
namespace {

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthTexts = {
    "Jan-", "Feb-", "Mar-", "Apr-", "May-", "Jun-", "Jul-", "Aug-", "Sep-", "Oct-", "Nov-", "Dec-"};

// The two marks that frame the date, CP437.
constexpr std::string_view kOpenMark = "\xF3 ";   // "≤ "
constexpr std::string_view kCloseMark = " \xF2";  // " ≥"

// Only the years the header was made for have digits.
constexpr int kFirstYearShown = 1990;
// No two years from 1990 to 2050 share their last two digits, so the short form stays unambiguous.
constexpr int kLastYearShown = 2050;

// Pads to at least two digits: 5 gives "05".
std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string_view WeekdayName(int weekday) {
  // Tested before the cast: -1 would become a huge index, and operator[] does not check it.
  if (weekday < 0 || weekday >= static_cast<int>(kWeekdayNames.size())) return {};
  return kWeekdayNames[static_cast<std::size_t>(weekday)];
}

std::string DayText(int day) { return day >= 1 && day <= 31 ? TwoDigits(day) + "-" : ""; }

std::string_view MonthText(int month) {
  if (month < 1 || month > 12) return {};
  return kMonthTexts[static_cast<std::size_t>(month - 1)];
}

std::string YearText(int year) {
  // 2005 % 100 is 5, shown as "05".
  return year >= kFirstYearShown && year <= kLastYearShown ? TwoDigits(year % 100) : "";
}

void ShowGreetingHeader(DoorIo& io) {
  const LocalDateTime now = io.services.clock.Now();
  SendText(io, OnBlack(colour::kWhite), "Birthday Greetings from ");
  SendText(io, OnBlack(colour::kWhite), "the ");
  SendText(io, OnBlack(colour::kWhite), WeekdayName(now.weekday));
  SendText(io, OnBlack(colour::kWhite), " ");
  // Ends its own line, so the space sent next stands on a line alone.
  ShowDateTime(io, now);
  SendLine(io, OnBlack(colour::kWhite), " ");
}

void ShowDateTime(DoorIo& io, const LocalDateTime& now) {
  SendText(io, OnBlack(colour::kLightGreen), kOpenMark);
  if (const std::string day = DayText(now.day); !day.empty()) {
    SendText(io, OnBlack(colour::kWhite), day);
  }
  if (const std::string_view month = MonthText(now.month); !month.empty()) {
    SendText(io, OnBlack(colour::kWhite), month);
  }
  // Years outside the table show no digits: "05-Mar-, 10:15".
  if (const std::string year = YearText(now.year); !year.empty()) {
    SendText(io, OnBlack(colour::kWhite), year);
  }
  SendText(io, OnBlack(colour::kWhite), ", " + TwoDigits(now.hour) + ":");
  SendText(io, OnBlack(colour::kWhite), TwoDigits(now.minute));
  SendLine(io, OnBlack(colour::kLightGreen), kCloseMark);
}

}  // namespace natal
