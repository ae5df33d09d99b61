#include "door/birthdays.h"

#include <array>
#include <span>
#include <string>

#include "common/birthday_record.h"
#include "door/door_run.h"
#include "doorio/door_io.h"
#include "doorio/output.h"
#include "platform/palette.h"

namespace natal {
namespace {

// CP437 guillemets, alone and with the space that parts them from the text.
constexpr std::string_view kOpenQuote = "\xAE";          // «
constexpr std::string_view kOpenQuoteSpaced = "\xAE ";   // "« "
constexpr std::string_view kCloseQuoteSpaced = " \xAF";  // " »"

constexpr int kPauseMs = 5600;

// The two-digit year that stored years are subtracted from: 93 in 1993,
// 100 in 2000, 130 in 2030; outside 1990 to 2030 the four-digit year.
int CurrentTwoDigitYear(int year) { return year >= 1990 && year <= 2030 ? year - 1900 : year; }

bool HasAgeText(int age) { return age >= 0 && age <= 99; }

void Greet(DoorRun& run, const LocalDateTime& today, BirthdayRecordView record) {
  run.birthdays_found = true;
  SendDoorTexts(run.io, GreetingTexts(today, record.name(), record.year()));
}

void GreetAll(DoorRun& run, const LocalDateTime& today, std::span<const std::uint8_t> records) {
  for (std::size_t at = 0; at + kBirthdayRecordSize <= records.size(); at += kBirthdayRecordSize) {
    Greet(run, today, BirthdayRecordView(records.data() + at));
  }
}

// The records the pass set aside in its scratch file, read back a block as
// large as it wrote at a time.
void GreetSpilled(DoorRun& run, const LocalDateTime& today) {
  const ScratchFile& spilled = run.pass.spilled;
  if (spilled.size() == 0) return;
  std::vector<std::uint8_t> block(BirthdayPass::kKeptLimit * kBirthdayRecordSize);
  for (std::int64_t at = 0; at < spilled.size();) {
    const std::size_t got = spilled.ReadAt(at, block);
    if (got == 0) break;
    GreetAll(run, today, std::span(block.data(), got));
    at += static_cast<std::int64_t>(got);
  }
}

// What the pass found still answers for the file and the date of now.
bool PassStillHolds(DoorRun& run, const LocalDateTime& today) {
  const BirthdayPass& pass = run.pass;
  return pass.done && pass.day == today.day && pass.month == today.month &&
         pass.year == today.year && run.data.RecordCount() >= pass.scanned_to;
}

}  // namespace

void SendDoorTexts(DoorIo& io, const std::vector<DoorText>& texts) {
  for (const DoorText& text : texts) {
    if (text.ends_line) {
      SendLine(io, text.colour, text.text);
    } else {
      SendText(io, text.colour, text.text);
    }
  }
}

std::vector<DoorText> GreetingTexts(const LocalDateTime& today, std::string_view name, int year) {
  std::vector<DoorText> texts = {
      {OnBlack(colour::kYellow), kOpenQuoteSpaced},
      {OnBlack(colour::kWhite), "Happy Birthday to "},
      {OnBlack(colour::kWhite), name},
  };
  if (const std::optional<int> age = GreetingAge(today, year)) {
    texts.push_back({OnBlack(colour::kWhite), AgeText(*age)});
  }
  // Every greeting ends its line, with or without an age, so the next
  // text never runs on behind it.
  texts.push_back({OnBlack(colour::kYellow), kCloseQuoteSpaced, true});
  return texts;
}

std::vector<DoorText> NoBirthdaysTexts() {
  return {
      {OnBlack(colour::kYellow), kOpenQuote},
      {OnBlack(colour::kWhite), " No Birthdays Today !"},
      {OnBlack(colour::kYellow), kCloseQuoteSpaced, true},
  };
}

bool IsBirthdayOn(const LocalDateTime& date, int day, int month) {
  return day == date.day && month == date.month;
}

void RunBirthdayPass(DoorRun& run, std::string_view caller_name) {
  BirthdayPass& pass = run.pass;
  pass = BirthdayPass{};
  const LocalDateTime today = run.io.services.clock.Now();
  pass.day = today.day;
  pass.month = today.month;
  pass.year = today.year;
  run.data.Rewind();
  // One cheap test per record, a single branch that is almost never taken:
  // the name's length (as the record reads it) or today's day and month
  // bytes. The exact rules follow only for the rare record that passes it.
  const std::size_t wanted_length = caller_name.size();
  const unsigned today_date = BirthdayRecordView::DayAndMonth(today.day, today.month);
  run.data.ScanToEnd([&](std::int64_t index, BirthdayRecordView record) {
    // Bitwise on purpose, so there is one branch; as integers, since clang
    // takes a | of two bools for a slip of ||.
    if ((static_cast<unsigned>(record.name_length() == wanted_length) |
         static_cast<unsigned>(record.day_and_month() == today_date)) == 0) {
      return;
    }
    if (!pass.caller_found && record.name() == caller_name) pass.caller_found = true;
    if (!IsBirthdayOn(today, record.day(), record.month())) return;
    if (pass.first_not_kept >= 0) return;
    if (pass.kept.size() >= BirthdayPass::kKeptLimit * kBirthdayRecordSize) {
      if (!pass.spilled.Append(pass.kept)) {
        pass.first_not_kept = index;
        return;
      }
      pass.kept.clear();
    }
    pass.kept.insert(pass.kept.end(), record.bytes().begin(), record.bytes().end());
  });
  pass.scanned_to = run.data.Position();
  pass.done = true;
}

void SkipBirthdayPass(DoorRun& run) {
  run.pass = BirthdayPass{};
  const LocalDateTime today = run.io.services.clock.Now();
  run.pass.day = today.day;
  run.pass.month = today.month;
  run.pass.year = today.year;
  run.pass.done = true;
}

std::string_view AgeText(int age) {
  // Made once: a busy day greets thousands.
  static const std::array<std::string, 100> kTexts = [] {
    std::array<std::string, 100> texts;
    for (int n = 0; n < 100; ++n) {
      const bool capital = n == 71 || n >= 91;
      texts[static_cast<std::size_t>(n)] = ", " + std::to_string(n) +
                                           (n <= 1    ? " year old !"
                                            : capital ? " years Old !"
                                                      : " years old !");
    }
    return texts;
  }();
  if (!HasAgeText(age)) return {};
  return kTexts[static_cast<std::size_t>(age)];
}

std::optional<int> GreetingAge(const LocalDateTime& today, int year) {
  if (year < 0 || year > 99) return std::nullopt;
  const int age = CurrentTwoDigitYear(today.year) - year;
  if (HasAgeText(age)) return age;
  // Past 1999 a 19xx reading makes young users 100 or more (or the age
  // negative after 2030); read the year as the latest century not ahead of
  // today instead.
  const int birth_year = 2000 + year <= today.year ? 2000 + year : 1900 + year;
  const int mended = today.year - birth_year;
  if (HasAgeText(mended)) return mended;
  return std::nullopt;
}

void GreetTodaysBirthdays(DoorRun& run) {
  run.birthdays_found = false;
  const LocalDateTime today = run.io.services.clock.Now();
  if (PassStillHolds(run, today)) {
    const BirthdayPass& pass = run.pass;
    GreetSpilled(run, today);
    GreetAll(run, today, pass.kept);
    run.data.SeekTo(pass.first_not_kept >= 0 ? pass.first_not_kept : pass.scanned_to);
    // Nothing added behind the pass (the count was just asked): no read.
    if (pass.first_not_kept < 0 && run.data.KnownRecordCount() == pass.scanned_to) return;
  }
  run.data.ScanToEnd([&](std::int64_t, BirthdayRecordView record) {
    if (IsBirthdayOn(today, record.day(), record.month())) Greet(run, today, record);
  });
}

void ShowNoBirthdays(DoorIo& io) { SendDoorTexts(io, NoBirthdaysTexts()); }

void ShowPauseMessage(DoorIo& io) {
  SendLine(io, OnBlack(colour::kWhite), " ");
  SendText(io, OnBlack(colour::kLightCyan), "\xAF \xAF ");
  SendText(io, OnBlack(colour::kWhite), "Please don't move");
  SendText(io, OnBlack(colour::kLightRed), " FIVE");
  SendText(io, OnBlack(colour::kWhite), " seconds to look birthdays. Thanks !");
  SendLine(io, OnBlack(colour::kLightCyan), " \xAE \xAE");
  Delay(io, kPauseMs);
}

}  // namespace natal
