// What the door is for: greeting every user whose birthday is today, with
// the age reached, then holding the screen for a moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/palette.h"
#include "platform/scratch_file.h"

namespace natal {

struct DoorIo;
struct DoorRun;

// A door run reads Natal-K.Dat once: the caller's lookup and the search for
// today's birthdays share one pass, and the greetings, which come after the
// enrolment, are given from what the pass kept. Records added behind the
// pass meanwhile are read when the greetings start.
struct BirthdayPass {
  bool done = false;
  int day = 0;  // today's date when the pass ran
  int month = 0;
  int year = 0;
  std::int64_t scanned_to = 0;  // the records the pass read
  bool caller_found = false;
  // Today's records, whole, in file order: the latest (at most kKeptLimit)
  // here, every earlier one in `spilled`, kKeptLimit at a time, so memory
  // stays bounded however many are born today.
  std::vector<std::uint8_t> kept;
  ScratchFile spilled;
  // Only when the scratch file could not take them: the first of today's
  // records kept in neither, from which the greetings read the file again.
  // -1 when all were kept.
  std::int64_t first_not_kept = -1;
  static constexpr std::size_t kKeptLimit = 4096;
};

// A text as the door sends it: its colour, and whether the line ends after
// it (SendLine) or not (SendText). The greetings are made of these, so the
// bulletin files show exactly what a caller is sent.
// A text refers to what it shows (the door's own texts, a record's name),
// which outlives the list.
struct DoorText {
  TextColour colour;
  std::string_view text;
  bool ends_line = false;
};

// Sends each text with SendText, or SendLine where it ends the line.
void SendDoorTexts(DoorIo& io, const std::vector<DoorText>& texts);

// "« Happy Birthday to NAME, 28 years old ! »" for a user of the stored
// two-digit `year`, greeted on `today`: the guillemets in yellow, the rest
// in white; without an age when GreetingAge has none.
std::vector<DoorText> GreetingTexts(const LocalDateTime& today, std::string_view name, int year);
// "« No Birthdays Today ! »"
std::vector<DoorText> NoBirthdaysTexts();

// A user born on `day`/`month` (as stored) has a birthday on `date`. A
// record for 29 February is greeted on a 29 February only: in a year
// without one, nobody born that day is greeted. A date no calendar has
// (31/02, 0/0, the not-revealed 99/99) never matches.
bool IsBirthdayOn(const LocalDateTime& date, int day, int month);

// The pass from the first record to the end: looks for `caller_name` and
// keeps today's records.
void RunBirthdayPass(DoorRun& run, std::string_view caller_name);
// For a file just made: nothing to read yet; the greetings read it whole.
void SkipBirthdayPass(DoorRun& run);

// ", 28 years old !" for ages 0 to 99 (", 0 year old !", ", 71 years Old !",
// ...); empty for any other age.
std::string_view AgeText(int age);

// The age a user with the stored two-digit `year` reaches `today`, when it
// has an AgeText. Every stored year counts as 19xx, as it always has; only
// where that gives no age 0..99 (a year after 2000 seen from this century)
// the year is read as 20xx when that is not in the future.
std::optional<int> GreetingAge(const LocalDateTime& today, int year);

// Greets, in file order, every record from the file's position (the first
// record) to its end born on today's day and month; sets
// run.birthdays_found. After a pass, the records it kept are greeted and
// only what lies behind it is read; when the date has changed since the
// pass or the file has shrunk (the editor removed records, which may move
// one into the part already read), the whole file is read again.
void GreetTodaysBirthdays(DoorRun& run);
// "« No Birthdays Today ! »"
void ShowNoBirthdays(DoorIo& io);
// The notice, then 5600 ms in which nothing is read.
void ShowPauseMessage(DoorIo& io);

}  // namespace natal
