// What the door is for: greeting every user whose birthday is today, with
// the age reached, then holding the screen for a moment.
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"

namespace natal {

struct DoorIo;
struct DoorRun;

// ", 28 years old !" for ages 0 to 99 (", 0 year old !", ", 71 years Old !",
// ...); empty for any other age.
std::string AgeText(int age);

// The age a user with the stored two-digit `year` reaches `today`, when it
// has an AgeText. Every stored year counts as 19xx, as it always has; only
// where that gives no age 0..99 (a year after 2000 seen from this century)
// the year is read as 20xx when that is not in the future.
std::optional<int> GreetingAge(const LocalDateTime& today, int year);

// Reads every record from the file's position to its end and greets the
// ones born on today's day and month; sets run.birthdays_found.
void GreetTodaysBirthdays(DoorRun& run);
// "« No Birthdays Today ! »"
void ShowNoBirthdays(DoorIo& io);
// The notice, then 5600 ms in which nothing is read.
void ShowPauseMessage(DoorIo& io);

}  // namespace natal
