#include "door/greeting_header.h"

#include <array>
#include <cstdio>
#include <string>

#include "door/palette.h"
#include "doorio/door_io.h"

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
constexpr int kLastYearShown = 2050;

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string_view WeekdayName(int weekday) {
  if (weekday < 0 || weekday >= static_cast<int>(kWeekdayNames.size())) return {};
  return kWeekdayNames[static_cast<std::size_t>(weekday)];
}

void ShowGreetingHeader(DoorIo& io) {
  const LocalDateTime now = io.services.clock.Now();
  SendText(io, 0, colour::kWhite, 0, "Birthday Greetings from ");
  SendText(io, 0, colour::kWhite, 0, "the ");
  SendText(io, 0, colour::kWhite, 0, WeekdayName(now.weekday));
  SendText(io, 0, colour::kWhite, 0, " ");
  ShowDateTime(io, now);
  SendLine(io, 0, colour::kWhite, 0, " ");
}

void ShowDateTime(DoorIo& io, const LocalDateTime& now) {
  SendText(io, 0, colour::kLightGreen, 0, kOpenMark);
  if (now.day >= 1 && now.day <= 31) SendText(io, 0, colour::kWhite, 0, TwoDigits(now.day) + "-");
  if (now.month >= 1 && now.month <= 12) {
    SendText(io, 0, colour::kWhite, 0, kMonthTexts[static_cast<std::size_t>(now.month - 1)]);
  }
  // Years outside the table show no digits: "05-Mar-, 10:15".
  if (now.year >= kFirstYearShown && now.year <= kLastYearShown) {
    SendText(io, 0, colour::kWhite, 0, TwoDigits(now.year % 100));
  }
  SendText(io, 0, colour::kWhite, 0, ", " + TwoDigits(now.hour) + ":");
  SendText(io, 0, colour::kWhite, 0, TwoDigits(now.minute));
  SendLine(io, 0, colour::kLightGreen, 0, kCloseMark);
}

}  // namespace natal
