// Natal-K --bulletin DIR: the board's birthdays of today and of the seven
// days after it, for every caller and not only those who open the door: a
// logon bulletin in ANSI (BIRTHDAY.ANS), the same in plain CP437
// (BIRTHDAY.ASC) and a web page (birthday.html). Today's greetings are
// made by the door's own code (GreetingTexts, NoBirthdaysTexts, the age
// rule), so they are exactly what an ANSI caller is sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/birthdays.h"
#include "door/start_options.h"
#include "platform/clock.h"

namespace natal {

class BirthdayFile;

inline constexpr std::string_view kBulletinAnsiName = "BIRTHDAY.ANS";
inline constexpr std::string_view kBulletinTextName = "BIRTHDAY.ASC";
inline constexpr std::string_view kBulletinPageName = "birthday.html";

// Today and the seven days after it.
inline constexpr int kBulletinDays = 8;

struct BulletinDay {
  LocalDateTime date;  // the time of day is 0:00
  // The records born on this day, whole, in file order.
  std::vector<std::uint8_t> records;
};

struct Bulletin {
  std::string bbs_name;  // line 3 of Natal-K.Cfg; may be empty
  std::array<BulletinDay, kBulletinDays> days;
};

// The days of a bulletin made on `today`: today first, each with its
// weekday, across the ends of months and years.
std::array<LocalDateTime, kBulletinDays> BulletinDates(const LocalDateTime& today);

// Reads `data` once from its first record and keeps every record with a
// birthday on one of the bulletin's days (IsBirthdayOn, the door's own
// test), so a record with the not-revealed date or with a day or month no
// calendar has is never kept.
void GatherBulletin(BirthdayFile& data, Bulletin& bulletin);

// The three files' bytes, line by line: the title (the board and the
// date), a line holding one space, today's greetings (or « No Birthdays
// Today ! »), a line holding one space, then the next seven days'
// birthdays with the age each user reaches that day. ANSI: each change of colour is the door's
// colour sequence, lines end with CR LF, and the file ends by resetting the terminal's colours.
// Plain: the same characters without any sequence (a control byte in a name is shown as '?'). Page:
// UTF-8 HTML5, the same lines in the same colours on black, every name escaped, no script and
// nothing fetched.
std::string BulletinAnsi(const Bulletin& bulletin);
std::string BulletinPlainText(const Bulletin& bulletin);
std::string BulletinPage(const Bulletin& bulletin);

// The whole --bulletin run for the parsed options: the directory checked,
// the door directory entered, Natal-K.Cfg's line 3 and Natal-K.Dat read,
// the three files written one after the other. Every failure is one line
// on standard error; returns the exit code.
int RunBulletin(const StartOptions& options, Clock& clock);

}  // namespace natal
