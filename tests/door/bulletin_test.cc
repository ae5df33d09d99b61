/*
 * Checks the birthday bulletin from its dates up to its three outputs: plain text, ANSI and web
 * page. BulletinDates gives today and the days after it, GatherBulletin fills a Bulletin for those
 * dates from the data file, and a renderer turns that Bulletin into text, which the tests compare
 * line by line or search for fragments. For the ANSI form the expected bytes come from running the
 * door's own greeting code on the same file. The data file is therefore written first in each test
 * that gathers.
 */
#include "door/bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/birthday_file.h"
#include "tests/common/birthday_test_util.h"
#include "tests/door/door_fixture.h"

namespace natal::testing {
namespace {

struct DatesCase {
  LocalDateTime today;
  std::vector<std::string> dates;  // "day/month/year weekday"
};

std::string Shown(const LocalDateTime& date) {
  return std::to_string(date.day) + "/" + std::to_string(date.month) + "/" +
         std::to_string(date.year) + " " + std::to_string(date.weekday);
}

TEST(BulletinDatesTest, TodayAndTheSevenDaysAfterAcrossMonthsYearsAndLeapDays) {
  // The inputs leave the weekday unset, so the expected numbers show it is worked out from the
  // date, with 0 for Sunday: 3 January 2027 is 0. Each list holds eight dates, today and seven
  // more.
  const DatesCase cases[] = {
      {{.year = 2026, .month = 12, .day = 28},
       {"28/12/2026 1", "29/12/2026 2", "30/12/2026 3", "31/12/2026 4", "1/1/2027 5", "2/1/2027 6",
        "3/1/2027 0", "4/1/2027 1"}},
      {{.year = 2028, .month = 2, .day = 25},
       {"25/2/2028 5", "26/2/2028 6", "27/2/2028 0", "28/2/2028 1", "29/2/2028 2", "1/3/2028 3",
        "2/3/2028 4", "3/3/2028 5"}},
      {{.year = 2027, .month = 2, .day = 25},
       {"25/2/2027 4", "26/2/2027 5", "27/2/2027 6", "28/2/2027 0", "1/3/2027 1", "2/3/2027 2",
        "3/3/2027 3", "4/3/2027 4"}},
  };
  for (const DatesCase& c : cases) {
    std::vector<std::string> shown;
    for (const LocalDateTime& date : BulletinDates(c.today)) shown.push_back(Shown(date));
    // Comparing whole vectors also fails on a missing or surplus date, not just on a wrong one.
    EXPECT_EQ(shown, c.dates);
  }
}

// The bulletin's lines in the plain file, without their line ends.
std::vector<std::string> PlainLines(const Bulletin& bulletin) {
  const std::string text = BulletinPlainText(bulletin);
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Stepping by two passes the CR LF just found: for "ab\r\nc\r\n" the lines start at 0 and 4, and
  // the position ends at 7, the size of the text. Text behind the last CR LF would not be added to
  // the lines, which is why the position is compared with the size afterwards.
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  EXPECT_EQ(at, text.size()) << "the last line has no CR LF";
  return lines;
}

// Gather and DoorGreetings both read the data file on disk, so a test calls WriteDataFile before
// either of them.
class BulletinTest : public DoorFixture {
 protected:
  // The bulletin of `today` for the data file as it stands.
  Bulletin Gather(int year, int month, int day, const std::string& bbs_name = "Test BBS") {
    Bulletin bulletin;
    bulletin.bbs_name = bbs_name;
    LocalDateTime today;
    today.year = year;
    today.month = month;
    today.day = day;
    const auto dates = BulletinDates(today);
    // The dates go in before the gathering, because GatherBulletin gets no other word of which
    // days are wanted.
    for (int i = 0; i < kBulletinDays; ++i) bulletin.days[i].date = dates[i];
    BirthdayFile data;
    EXPECT_EQ(data.OpenForReading(), 0);
    GatherBulletin(data, bulletin);
    return bulletin;
  }

  // What the door sends a caller with graphics for today's birthdays: the
  // greetings, or the line that there are none.
  std::string DoorGreetings(int year, int month, int day) {
    // The greeting code takes today from the run's clock, while Gather is handed its date; a
    // comparison needs the same day given to both.
    SetClock(year, month, day, 10, 0);
    MakeRemoteCaller("Abc Def", /*graphics=*/true);
    // As the greeting header leaves the caller's screen.
    io_.link.current_colour = OnBlack(colour::kWhite);
    EXPECT_EQ(run_.data.OpenOrCreate(), OpenResult::kOpened);
    GreetTodaysBirthdays(run_);
    if (!run_.birthdays_found) ShowNoBirthdays(io_);
    run_.data.Close();
    // This is everything sent since the port was last cleared, so a caller that loops has to clear
    // it between rounds.
    return Sent();
  }
};

// The greeting block of the ANSI file: from behind the line holding one
// space under the title to the next such line, which is white again.
std::string AnsiGreetings(const std::string& ansi) {
  constexpr std::string_view kSpaceLine = " \r\n";
  const std::size_t from = ansi.find(kSpaceLine) + kSpaceLine.size();
  // The search includes the colour sequence so that the block stops before it; a greeting ends in
  // yellow, and the change back to white belongs to the next line.
  const std::size_t to = ansi.find("\x1b[0;1;37;40m \r\n", from);
  EXPECT_NE(to, std::string::npos) << ansi;
  return ansi.substr(from, to - from);
}

TEST_F(BulletinTest, TodaysGreetingsAreTheBytesTheDoorSendsAnAnsiCaller) {
  struct Case {
    const char* name;
    std::initializer_list<BirthdayRecord> records;
  };
  // On 12 May 1993 the first case greets Ann, Cid, Eve, the empty name, Gus, Hal and Ivy; Gus (94)
  // and Hal (-3) have no valid age and get a line without one. The other two cases both lead to
  // the line for no birthdays.
  const Case cases[] = {
      {"several of every kind",
       {MakeRecord("Ann", 12, 5, 93), MakeRecord("Bob", 13, 5, 93), MakeRecord("Cid", 12, 5, 92),
        MakeRecord("Dee", 99, 99, 99), MakeRecord("Eve", 12, 5, 22), MakeRecord("", 12, 5, 0),
        MakeRecord("Gus", 12, 5, 94), MakeRecord("Hal", 12, 5, -3), MakeRecord("Ivy", 12, 5, 71)}},
      {"nobody today", {MakeRecord("Bob", 13, 5, 93), MakeRecord("Dee", 99, 99, 99)}},
      {"an empty file", {}},
  };
  for (const Case& c : cases) {
    WriteDataFile(c.records);
    const std::string door = DoorGreetings(1993, 5, 12);
    port_->sent.clear();
    EXPECT_EQ(AnsiGreetings(BulletinAnsi(Gather(1993, 5, 12))), door) << c.name;
  }
}

TEST_F(BulletinTest, LinesOfTheBulletin) {
  // The week after 28 December ends on 4 January, so Late on the 5th just misses it. Not Told, Feb
  // Thirty, Day Zero and Month Thirteen match no calendar date.
  WriteDataFile({MakeRecord("Ann Lee", 28, 12, 65), MakeRecord("Not Told", 99, 99, 99),
                 MakeRecord("New Year", 1, 1, 65), MakeRecord("Feb Thirty", 30, 2, 70),
                 MakeRecord("Day Zero", 0, 1, 70), MakeRecord("Month Thirteen", 2, 13, 70),
                 MakeRecord("Late", 5, 1, 70), MakeRecord("Bob Ray", 1, 1, 99),
                 MakeRecord("Kid", 31, 12, 20), MakeRecord("Eve Day", 28, 12, 80)});
  const Bulletin bulletin = Gather(2026, 12, 28);
  // The coming days go by date first and file order second: Kid stands late in the file but leads,
  // and New Year precedes Bob Ray. Kid's 20 would give 106 as 1920, so it is read as 2020 and
  // gives 6.
  const std::vector<std::string> expected = {
      "Birthday Greetings from Test BBS, Monday \xF3 28-Dec-26 \xF2",
      " ",
      "\xAE Happy Birthday to Ann Lee, 61 years old ! \xAF",
      "\xAE Happy Birthday to Eve Day, 46 years old ! \xAF",
      " ",
      "In the next seven days:",
      // In the coming year the age is that year's.
      "Thursday  31-Dec-26  Kid, 6 years old !",
      "Friday    01-Jan-27  New Year, 62 years old !",
      "Friday    01-Jan-27  Bob Ray, 28 years old !",
  };
  EXPECT_EQ(PlainLines(bulletin), expected);
}

TEST_F(BulletinTest, TheTwentyNinthOfFebruaryOnlyInALeapYearsWeek) {
  WriteDataFile({MakeRecord("Leap Ling", 29, 2, 80), MakeRecord("March", 1, 3, 80)});
  const std::vector<std::string> leap = PlainLines(Gather(2028, 2, 25));
  // Five lines come before the week's entries: title, space, the single line for no birthdays
  // today, space and heading. A record for 25 February could change that count and shift the
  // offset.
  EXPECT_EQ(std::vector<std::string>(leap.begin() + 5, leap.end()),
            (std::vector<std::string>{"Tuesday   29-Feb-28  Leap Ling, 48 years old !",
                                      "Wednesday 01-Mar-28  March, 48 years old !"}));
  const std::vector<std::string> common = PlainLines(Gather(2027, 2, 25));
  EXPECT_EQ(std::vector<std::string>(common.begin() + 5, common.end()),
            (std::vector<std::string>{"Monday    01-Mar-27  March, 47 years old !"}));
}

TEST_F(BulletinTest, NoBirthdaysAndNoBoardName) {
  WriteDataFile({MakeRecord("Ann Lee", 1, 6, 65)});
  // With an empty board name the title drops the word "from" as well, and an empty week still gets
  // a line of its own.
  EXPECT_EQ(PlainLines(Gather(2026, 12, 28, "")),
            (std::vector<std::string>{"Birthday Greetings, Monday \xF3 28-Dec-26 \xF2", " ",
                                      "\xAE No Birthdays Today ! \xAF", " ",
                                      "In the next seven days:", "No birthdays."}));
}

TEST_F(BulletinTest, ThePlainFileHoldsNoEscapeByteWhateverANameHolds) {
  WriteDataFile({MakeRecord("Esc\x1b[2JName\r\n", 28, 12, 65)});
  const Bulletin bulletin = Gather(2026, 12, 28);
  const std::string plain = BulletinPlainText(bulletin);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  // The CR and LF inside the name turn into question marks too, so the name cannot split its line.
  EXPECT_NE(plain.find("Happy Birthday to Esc?[2JName??, 61"), std::string::npos) << plain;
  // The ANSI file is what the door sends, name and all.
  EXPECT_NE(BulletinAnsi(bulletin).find("Esc\x1b[2JName\r\n, 61"), std::string::npos);
}

TEST_F(BulletinTest, ThePageEscapesEveryNameAndShowsCp437AsUnicode) {
  // One name falls on today and the other on the next day, so both the greetings and the week's
  // list have to escape.
  WriteDataFile({MakeRecord("<b>Tom</b> & \"Jo\" 'x' \x84", 28, 12, 65),
                 MakeRecord("<script>alert(1)</script>", 29, 12, 65)});
  const std::string page = BulletinPage(Gather(2026, 12, 28, "<i>Bo's</i> & Co"));
  // The board's name too, in the page's title and on its first line.
  EXPECT_NE(page.find("<title>Birthday Greetings from &lt;i&gt;Bo&#39;s&lt;/i&gt; &amp; Co, "),
            std::string::npos)
      << page;
  // These searches cover the whole page, so they also rely on the page's own markup using no such
  // tag.
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  // Byte 84 hex is a small a with diaeresis in CP437, U+00E4, which UTF-8 writes as C3 A4.
  EXPECT_NE(page.find("&lt;b&gt;Tom&lt;/b&gt; &amp; &quot;Jo&quot; &#39;x&#39; \xC3\xA4, 61"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << page;
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The guillemets in yellow, the greeting in white.
  EXPECT_NE(page.find("<span class=\"f14\">\xC2\xAB </span><span class=\"f15\">Happy Birthday to "),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace natal::testing
