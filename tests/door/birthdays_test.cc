#include "door/birthdays.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/common/birthday_test_util.h"
#include "tests/door/door_fixture.h"

namespace natal::testing {
namespace {

TEST(AgeTextTest, WordingOfEveryKindOfAge) {
  // The wording changes with the number: 0 and 1 take "year", 2 and up "years", and a capital
  // "Old" is expected at 71, 91, 95 and 99 but not at 70, 72 or 90. An age outside 0 to 99 gives
  // an empty text, comma included.
  const std::pair<int, const char*> cases[] = {
      {0, ", 0 year old !"},
      {1, ", 1 year old !"},
      {2, ", 2 years old !"},
      {28, ", 28 years old !"},
      {70, ", 70 years old !"},
      {71, ", 71 years Old !"},
      {72, ", 72 years old !"},
      {90, ", 90 years old !"},
      {91, ", 91 years Old !"},
      {95, ", 95 years Old !"},
      {99, ", 99 years Old !"},
      {100, ""},
      {-1, ""},
  };
  for (const auto& [age, text] : cases) EXPECT_EQ(AgeText(age), text) << age;
}

struct AgeCase {
  int today_year;
  int stored_year;
  std::optional<int> age;
};

TEST(GreetingAgeTest, NineteenthCenturyReadingFirstThenTheMend) {
  // The stored year is read as 19xx first and as 20xx only when that gives no age from 0 to 99. In
  // 2026 a stored 5 gives 2026 - 1905 = 121, so 2005 is taken and the age is 21; a stored 30 gives
  // 96 and stays in 1930. For 94 in 1993 the readings give -1 and -101, so there is no age. Stored
  // values outside 0 to 99 have none either.
  const AgeCase cases[] = {
      {1993, 93, 0},
      {1993, 92, 1},
      {1993, 22, 71},
      {1993, 0, 93},
      {1993, 65, 28},
      {2005, 75, 30},
      {2010, 75, 35},
      {1993, 94, std::nullopt},  // born next year either way
      {2005, 3, 2},              // 19xx reading gives 102
      {2026, 5, 21},
      {2026, 75, 51},
      {2026, 30, 96},
      {2031, 75, 56},  // after 2030 the four-digit year would give 1956
      {2031, 31, 0},
      {2000, 0, 0},
      {1993, -1, std::nullopt},
      {1993, 100, std::nullopt},
  };
  // Only the year of today is set; the expected ages are plain differences of years, with no month
  // or day in them.
  for (const AgeCase& c : cases) {
    LocalDateTime today;
    today.year = c.today_year;
    EXPECT_EQ(GreetingAge(today, c.stored_year), c.age) << c.today_year << " " << c.stored_year;
  }
}

using BirthdaysTest = DoorFixture;

TEST_F(BirthdaysTest, GreetsTodaysRecordsInFileOrderWithTheirAges) {
  SetClock(1993, 5, 12, 10, 0);
  MakeRemoteCaller("Abc Def", /*graphics=*/false);
  // Six of the nine records fall on 12 May. Bob misses by the day, Fay by the month and Dee by
  // both. The record with an empty name is still greeted, its year 0 giving 1993 - 1900 = 93,
  // while Hal's year of -3 yields no age and so no age text.
  WriteDataFile(
      {MakeRecord("Ann", 12, 5, 93), MakeRecord("Bob", 13, 5, 93), MakeRecord("Cid", 12, 5, 92),
       MakeRecord("Dee", 99, 99, 99), MakeRecord("Eve", 12, 5, 22), MakeRecord("", 12, 5, 0),
       MakeRecord("Fay", 12, 6, 93), MakeRecord("Gus", 12, 5, 94), MakeRecord("Hal", 12, 5, -3)});
  // The file was just written, so kOpened is the one right answer. The check is fatal because the
  // greetings read whatever file is open.
  ASSERT_EQ(run_.data.OpenOrCreate(), OpenResult::kOpened);
  GreetTodaysBirthdays(run_);
  EXPECT_TRUE(run_.birthdays_found);
  EXPECT_TRUE(run_.data.AtEnd());
  EXPECT_EQ(Sent(),
            "\xAE Happy Birthday to Ann, 0 year old ! \xAF\r\n"
            "\xAE Happy Birthday to Cid, 1 year old ! \xAF\r\n"
            "\xAE Happy Birthday to Eve, 71 years Old ! \xAF\r\n"
            "\xAE Happy Birthday to , 93 years Old ! \xAF\r\n"
            // Born in 1994 by the old reading is no age; the line still ends.
            "\xAE Happy Birthday to Gus \xAF\r\n"
            "\xAE Happy Birthday to Hal \xAF\r\n");
}

TEST_F(BirthdaysTest, ColoursOfAGreeting) {
  SetClock(1993, 12, 21, 14, 5);
  MakeRemoteCaller("Abc Def", /*graphics=*/true);
  WriteDataFile({MakeRecord("Abc Def", 21, 12, 65)});
  ASSERT_EQ(run_.data.OpenOrCreate(), OpenResult::kOpened);
  GreetTodaysBirthdays(run_);
  // The marks at both ends are bright yellow (33) and everything between them, name and age alike,
  // is bright white (37). The age is 1993 - 1965 = 28.
  EXPECT_EQ(Sent(),
            "\x1b[0;1;33;40m\xAE \x1b[0;1;37;40mHappy Birthday to Abc Def, 28 years old !"
            "\x1b[0;1;33;40m \xAF\r\n");
}

// New's 5 read as 1905 would be 121 years, so it becomes 2005 and 21 years; Old's 75 already gives
// 51 as 1975 and is left there.
TEST_F(BirthdaysTest, AfterTwoThousandYoungUsersGetTheirRealAge) {
  SetClock(2026, 12, 22, 10, 0);
  MakeRemoteCaller("Abc Def", /*graphics=*/false);
  WriteDataFile({MakeRecord("New", 22, 12, 5), MakeRecord("Old", 22, 12, 75)});
  ASSERT_EQ(run_.data.OpenOrCreate(), OpenResult::kOpened);
  GreetTodaysBirthdays(run_);
  EXPECT_EQ(Sent(),
            "\xAE Happy Birthday to New, 21 years old ! \xAF\r\n"
            "\xAE Happy Birthday to Old, 51 years old ! \xAF\r\n");
}

// A record for 29 February is greeted on a 29 February only, never on the
// 28th of a year without one; the 28th's records are greeted on the 28th.
TEST_F(BirthdaysTest, BornOnTheTwentyNinthOfFebruary) {
  struct Case {
    int year, month, day;
    std::string expected;
  };
  const std::string leap = "\xAE Happy Birthday to Leap, ";
  const Case cases[] = {
      {2027, 2, 28, "\xAE Happy Birthday to Feb, 47 years old ! \xAF\r\n"},
      {2026, 2, 28, "\xAE Happy Birthday to Feb, 46 years old ! \xAF\r\n"},
      {2028, 2, 28, "\xAE Happy Birthday to Feb, 48 years old ! \xAF\r\n"},
      {2028, 2, 29, leap + "48 years old ! \xAF\r\n"},
      {2000, 2, 29, leap + "20 years old ! \xAF\r\n"},  // 2000 has a 29th
      {2027, 3, 1, ""},
      {2027, 2, 27, ""},
  };
  MakeRemoteCaller("Abc Def", /*graphics=*/false);
  WriteDataFile({MakeRecord("Feb", 28, 2, 80), MakeRecord("Leap", 29, 2, 80)});
  // The data file is written once and opened and closed in each round, so only the clock differs
  // between the cases.
  for (const Case& c : cases) {
    SetClock(c.year, c.month, c.day, 10, 0);
    ASSERT_EQ(run_.data.OpenOrCreate(), OpenResult::kOpened);
    // Earlier rounds' greetings are still in Sent(), so only the bytes after this length belong to
    // this round.
    const std::size_t before = Sent().size();
    GreetTodaysBirthdays(run_);
    EXPECT_EQ(Sent().substr(before), c.expected) << c.year << "-" << c.month << "-" << c.day;
    // The last two cases greet nobody right after a round that did, so the flag must go back to
    // false and not just be set once.
    EXPECT_EQ(run_.birthdays_found, !c.expected.empty());
    run_.data.Close();
  }
}

TEST_F(BirthdaysTest, NobodyTodayInAnEmptyOrUnmatchedFile) {
  MakeRemoteCaller("Abc Def", /*graphics=*/false);
  for (bool empty : {true, false}) {
    if (empty) {
      WriteDataFile({});
    } else {
      // This test sets no clock, so it needs the fixture's own date to be other than 29 February.
      // The 0/0 record can match no real day.
      WriteDataFile({MakeRecord("Leap", 29, 2, 60), MakeRecord("Zero", 0, 0, 0)});
    }
    ASSERT_EQ(run_.data.OpenOrCreate(), OpenResult::kOpened);
    GreetTodaysBirthdays(run_);
    EXPECT_FALSE(run_.birthdays_found);
    EXPECT_EQ(Sent(), "");
    run_.data.Close();
  }
  // A scan without a match sends nothing by itself; the notice comes from this separate call.
  ShowNoBirthdays(io_);
  EXPECT_EQ(Sent(), "\xAE No Birthdays Today ! \xAF\r\n");
}

// The lookup's pass keeps today's records; the greetings after the
// enrolment see what other nodes or the editor did in between as a fresh
// scan would.
TEST_F(BirthdaysTest, GreetingsAfterThePassSeeTheFileAsItIsThen) {
  enum class Meanwhile { kNothing, kAppended, kNextDay, kShrank };
  const struct {
    Meanwhile meanwhile;
    const char* greeted;
  } cases[] = {
      {Meanwhile::kNothing, "Ann,Cid,"},
      {Meanwhile::kAppended, "Ann,Cid,Late,"},
      {Meanwhile::kNextDay, "Bob,"},
      // The editor removed Ann: the last record (Cid) moved into her slot.
      {Meanwhile::kShrank, "Cid,"},
  };
  MakeRemoteCaller("Abc Def", /*graphics=*/false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.greeted);
    SetClock(1993, 5, 12, 10, 0);
    // The pass finds the caller in slot 1 and stops at 4, the number of records. With Ann and Cid
    // kept for 12 May, each change tests another way the kept records can be out of date: a slot
    // beyond 4, another date, or fewer slots than were scanned.
    WriteDataFile({MakeRecord("Ann", 12, 5, 93), MakeRecord("Abc Def", 1, 1, 70),
                   MakeRecord("Bob", 13, 5, 93), MakeRecord("Cid", 12, 5, 92)});
    ASSERT_EQ(run_.data.OpenOrCreate(), OpenResult::kOpened);
    RunBirthdayPass(run_, "Abc Def");
    EXPECT_TRUE(run_.pass.caller_found);
    EXPECT_EQ(run_.pass.scanned_to, 4);
    // A second BirthdayFile on the same file plays the other node or the editor while run_.data
    // stays open.
    BirthdayFile other;
    ASSERT_TRUE(other.OpenExisting(kDoorDataFileName));
    switch (c.meanwhile) {
      case Meanwhile::kNothing:
        break;
      case Meanwhile::kAppended:
        other.AppendUnlessNamed(MakeRecord("Late", 12, 5, 90));
        break;
      case Meanwhile::kNextDay:
        SetClock(1993, 5, 13, 0, 1);
        break;
      case Meanwhile::kShrank:
        RemoveSlot(other, 0);
        break;
    }
    port_->sent.clear();
    run_.data.Rewind();
    GreetTodaysBirthdays(run_);
    std::string greeted;
    // Cuts the names out of the greetings: from "Happy Birthday to Ann, 0 year old !" it takes
    // what lies between "to " and the next comma. This needs every greeted record to have an age,
    // as a line without one has no comma.
    for (std::size_t at = 0; (at = Sent().find("to ", at)) != std::string::npos;) {
      at += 3;
      greeted += Sent().substr(at, Sent().find(',', at) - at) + ",";
    }
    EXPECT_EQ(greeted, c.greeted);
    // However many greetings came from the kept records, the file must be left at its end, as
    // after a full scan.
    EXPECT_TRUE(run_.data.AtEnd());
    run_.data.Close();
  }
}

// The pass looks at each record cheaply first; whatever the exact rules
// take must get through that look: the caller's name as the record reads it
// (a length byte above 35 reads as 35) and today's day and month.
TEST_F(BirthdaysTest, ThePassTakesEveryRecordTheExactRulesTake) {
  const std::string long_name(35, 'N');
  BirthdayRecord over_long = MakeRecord(long_name, 3, 3, 70);
  // MakeRecord stored a full 35-character name; only its length byte is raised, so the record
  // reads as the same 35 letters.
  over_long.name_field[0] = 200;
  // The caller's name must match whole: "Fe" and "Lea" do not find "Feb" and "Leap". Being found
  // and being kept are independent, as on 3 March, when Leap is found but the long-named record is
  // kept. Neg's day and month of -3 must not pass for 3 March.
  const struct {
    int year, month, day;
    std::string caller;
    bool found;
    const char* kept;
  } cases[] = {
      {2027, 2, 28, long_name, true, "Feb,"}, {2028, 2, 28, "Feb", true, "Feb,"},
      {2028, 2, 29, "Fe", false, "Leap,"},    {2027, 3, 3, "Leap", true, "N35,"},
      {2027, 3, 4, "Lea", false, ""},
  };
  MakeRemoteCaller("Abc Def", /*graphics=*/false);
  WriteDataFile({MakeRecord("Feb", 28, 2, 80), MakeRecord("Leap", 29, 2, 80), over_long,
                 MakeRecord("Neg", -3, -3, 70)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller + " " + std::to_string(c.month) + "-" + std::to_string(c.day));
    SetClock(c.year, c.month, c.day, 10, 0);
    ASSERT_EQ(run_.data.OpenOrCreate(), OpenResult::kOpened);
    RunBirthdayPass(run_, c.caller);
    EXPECT_EQ(run_.pass.caller_found, c.found);
    std::string kept;
    // The kept records lie end to end as raw bytes, so the loop steps by the record size and reads
    // each name in place.
    for (std::size_t at = 0; at < run_.pass.kept.size(); at += kBirthdayRecordSize) {
      const std::string_view name = BirthdayRecordView(run_.pass.kept.data() + at).name();
      kept += (name == long_name ? std::string("N35") : std::string(name)) + ",";
    }
    EXPECT_EQ(kept, c.kept);
    run_.data.Close();
  }
}

class ManyBirthdaysTest : public DoorFixture {
 protected:
  static constexpr std::size_t kCount = 2 * BirthdayPass::kKeptLimit + 3;

  // kCount records born today named n0, n1, ...; after the pass the file is
  // written again with the same records named m0, m1, ..., so each greeting
  // shows whether it came from what the pass read or from a second read.
  // Returns the index of the first greeting that came from a second read.
  std::size_t GreetAfterTheFileChanged() {
    SetClock(1993, 5, 12, 10, 0);
    MakeRemoteCaller("Abc Def", /*graphics=*/false);
    dir_.WriteFile("Natal-K.Dat", Records("n"));
    EXPECT_EQ(run_.data.OpenOrCreate(), OpenResult::kOpened);
    RunBirthdayPass(run_, "Abc Def");
    EXPECT_FALSE(run_.pass.caller_found);
    dir_.WriteFile("Natal-K.Dat", Records("m"));
    run_.data.Rewind();
    GreetTodaysBirthdays(run_);
    std::string expected;
    std::size_t first_read_again = kCount;
    for (std::size_t i = 0; i < kCount; ++i) {
      const std::string greeting =
          "\xAE Happy Birthday to n" + std::to_string(i) + ", 3 years old ! \xAF\r\n";
      if (first_read_again == kCount && Sent().find(greeting) == std::string::npos) {
        first_read_again = i;
      }
      expected += (i < first_read_again ? "\xAE Happy Birthday to n" : "\xAE Happy Birthday to m") +
                  std::to_string(i) + ", 3 years old ! \xAF\r\n";
    }
    // Every record greeted once, in file order, whichever read it came from.
    EXPECT_EQ(Sent(), expected);
    return first_read_again;
  }

  static std::string Records(const std::string& prefix) {
    std::string bytes;
    for (std::size_t i = 0; i < kCount; ++i) {
      bytes += RecordBytes(prefix + std::to_string(i), 12, 5, 90);
    }
    return bytes;
  }
};

// More of today's records than the pass keeps in memory: the earlier ones
// wait in a scratch file, so the greetings come from the one read the pass
// made, and no file is left behind in the temporary directory.
TEST_F(ManyBirthdaysTest, AreAllGreetedFromTheOneReadOfThePass) {
  const std::string tmp = dir_.path() + "/tmp";
  ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
  ScopedEnvironment scoped("TMPDIR", tmp.c_str());
  EXPECT_EQ(GreetAfterTheFileChanged(), kCount);
  EXPECT_GT(run_.pass.spilled.size(), 0);
  EXPECT_EQ(run_.pass.first_not_kept, -1);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Without a usable temporary directory the pass keeps what memory holds
// and the greetings read the rest of the file again.
TEST_F(ManyBirthdaysTest, WithoutAScratchFileTheRestIsReadAgain) {
  const std::string missing = dir_.path() + "/no-such-directory";
  ScopedEnvironment scoped("TMPDIR", missing.c_str());
  EXPECT_EQ(GreetAfterTheFileChanged(), BirthdayPass::kKeptLimit);
  EXPECT_EQ(run_.pass.first_not_kept, static_cast<std::int64_t>(BirthdayPass::kKeptLimit));
}

TEST_F(BirthdaysTest, PauseShowsItsNoticeAndWaitsFiveAndAHalfSeconds) {
  MakeRemoteCaller("Abc Def", /*graphics=*/true);
  ShowPauseMessage(io_);
  EXPECT_EQ(Sent(),
            " \r\n"
            "\x1b[0;1;36;40m\xAF \xAF \x1b[0;1;37;40mPlease don't move\x1b[0;1;31;40m FIVE"
            "\x1b[0;1;37;40m seconds to look birthdays. Thanks !\x1b[0;1;36;40m \xAE \xAE\r\n");
  EXPECT_EQ(clock_.delayed_ms(), 5600);
}

}  // namespace
}  // namespace natal::testing
