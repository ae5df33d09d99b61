/*
 * Runs TimeCheckAndWelcome on the fixture's files and compares the bytes the caller was sent, the
 * local screen and the contents of USERS.BBS. The cases pin down the order of the steps: the time
 * check, then the configuration, then clearing a flag of the last caller named in SYSINFO.BBS, and
 * the banner at the end. Where a run ends early, its exit code and the state of the users file
 * together show how far it got. Sent() is the caller's side, while Row() and AllRows() are the
 * sysop's screen.
 */
#include "door/welcome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "doorio/exit_codes.h"
#include "tests/door/qbbs_fixture.h"
#include "tests/support/screen_picture.h"

namespace natal::testing {
namespace {

const std::string kEsc = "\x1b";
// Each sequence resets first and then names intensity, foreground and background, so none depends
// on the colour before it: 0;0;31 is dark red and 0;1;31 bright red, both on black (40).
const std::string kRed = kEsc + "[0;0;31;40m";
const std::string kLightRed = kEsc + "[0;1;31;40m";
const std::string kWhite = kEsc + "[0;1;37;40m";

class WelcomeTest : public QbbsFixture {
 protected:
  WelcomeTest() {
    // Two records match John Smith when case is ignored, which lets a test tell the first match
    // from a later one. Ann is there to show that the drop file's caller is not the one changed.
    // The flag bytes the tests look at start as 0xFF, so one cleared bit is easy to see.
    WriteUsers({UserRecord("Ann", 0xFF), UserRecord("john smith", 0xFF, 0, 0, 0xFF),
                UserRecord("John Smith", 0xFF)});
  }
  // A local caller "ann" with `minutes` left is welcomed.
  void WelcomeLocalAnn(std::int16_t minutes) {
    io_.caller.local = true;
    io_.caller.caller_name = "ann";
    io_.caller.minutes_left = minutes;
    TimeCheckAndWelcome(run_);
  }
};

// The banner's rows on the local screen.
constexpr const char* kLocalBanner = R"(Welcome to ∙Wickwell∙ v4.35, Ann

Thanks for using Wickwell !
)";

TEST_F(WelcomeTest, GraphicsCallerGetsTheBannerInItsColours) {
  MakeRemoteCaller("JOHN SMITH", true);
  TimeCheckAndWelcome(run_);
  // Red is followed at once by white because a colour is sent even when no text goes with it. The
  // line end after the name goes out in red. Everything after that is white, so a single sequence
  // covers it.
  EXPECT_EQ(Sent(), kRed + kWhite + "Welcome to" + kLightRed + " \xF9" + kWhite + "Wickwell" +
                        kLightRed + "\xF9" + kWhite + " v4.35, John Smith" + kRed + "\r\n" +
                        kWhite + " \r\nThanks for using Wickwell !\r\n\r\n");
  EXPECT_EQ(io_.caller.caller_name, "John Smith");
}

// A letter after a hyphen becomes a capital and one after an apostrophe does not: o'neil-JONES is
// sent as O'neil-Jones.
TEST_F(WelcomeTest, AsciiCallerGetsNoEscapes) {
  MakeRemoteCaller("ann o'neil-JONES", false);
  TimeCheckAndWelcome(run_);
  EXPECT_EQ(Sent(),
            "Welcome to \xF9Wickwell\xF9 v4.35, Ann O'neil-Jones\r\n \r\n"
            "Thanks for using Wickwell !\r\n\r\n");
}

TEST_F(WelcomeTest, ClearsTheFlagOfTheFirstRecordOfTheLastCaller) {
  // SYSINFO.BBS names the last caller; the drop file's caller plays no part.
  MakeRemoteCaller("Ann", false);
  TimeCheckAndWelcome(run_);
  // Bit 0 is cleared, 0xFF to 0xFE, in the first record whose name matches without regard to case.
  // The third record has the exact spelling but stays as it was, because the search ends at the
  // first match.
  EXPECT_EQ(Users(), Join({UserRecord("Ann", 0xFF), UserRecord("john smith", 0xFE, 0, 0, 0xFF),
                           UserRecord("John Smith", 0xFF)}));
  EXPECT_EQ(run_.last_caller_name, "John Smith");
  EXPECT_EQ(AllRows().find("Error occured"), std::string::npos);
}

// The letter picks the flag byte and the digit the bit, counted from 1: 8 is bit 7, so 0xFF
// becomes 0x7F.
TEST_F(WelcomeTest, D8IsBitSevenOfTheLastByte) {
  WriteConfig("D8");
  MakeRemoteCaller("Ann", false);
  TimeCheckAndWelcome(run_);
  EXPECT_EQ(Users(), Join({UserRecord("Ann", 0xFF), UserRecord("john smith", 0xFF, 0, 0, 0x7F),
                           UserRecord("John Smith", 0xFF)}));
}

// The line has to be exactly one capital letter and one digit in range. Lower case, a trailing
// space, the digits 0 and 9, the letter E and an empty line each name no flag, and the welcome
// goes on without a message.
TEST_F(WelcomeTest, LineNamingNoFlagChangesNothingAndSaysNothing) {
  for (const char* line : {"a1", "A1 ", "A0", "A9", "E1", ""}) {
    SCOPED_TRACE(line);
    WriteConfig(line);
    const std::string before = Users();
    MakeRemoteCaller("Ann", false);
    TimeCheckAndWelcome(run_);
    EXPECT_EQ(Users(), before);
    EXPECT_EQ(AllRows().find("Error occured"), std::string::npos);
    EXPECT_NE(Sent().find("Thanks for using Wickwell !"), std::string::npos);
  }
}

TEST_F(WelcomeTest, UnknownLastCallerIsReportedLocallyOnlyAndTheBannerFollows) {
  dir_.WriteFile("qbbs/SysInfo.BBS", SysInfoRecord("Nobody Known"));
  const std::string before = Users();
  MakeRemoteCaller("Ann", false);
  TimeCheckAndWelcome(run_);
  EXPECT_EQ(Users(), before);
  EXPECT_NE(AllRows().find("Error occured"), std::string::npos);
  EXPECT_EQ(Sent().find("Error"), std::string::npos);
  // With a start position of 0, rfind can only match at the very beginning, so nothing may be sent
  // ahead of the banner.
  EXPECT_EQ(Sent().rfind("Welcome to", 0), 0u);
}

TEST_F(WelcomeTest, MissingUsersFileIsReportedAndNotCreated) {
  std::filesystem::remove(dir_.path() + "/qbbs/USERS.BBS");
  MakeRemoteCaller("Ann", false);
  TimeCheckAndWelcome(run_);
  EXPECT_NE(AllRows().find("Error occured"), std::string::npos);
  // Both spellings are checked because a file system that tells case apart could hold a newly
  // created lower-case file unnoticed.
  EXPECT_FALSE(dir_.Exists("qbbs/USERS.BBS"));
  EXPECT_FALSE(dir_.Exists("qbbs/users.bbs"));
}

TEST_F(WelcomeTest, LocalCallerWithoutTimeIsSentAwayBeforeAnyFileIsRead) {
  for (int minutes : {0, -5}) {
    SCOPED_TRACE(minutes);
    const std::string before = Users();
    // With the configuration gone, any attempt to read it would end with 2.
    std::filesystem::remove(dir_.path() + "/Natal-K.Cfg");
    io_.caller.local = true;
    io_.caller.minutes_left = static_cast<std::int16_t>(minutes);
    const std::int64_t delayed = clock_.delayed_ms();
    EXPECT_EQ(ExitCodeOf([&] { TimeCheckAndWelcome(run_); }), exit_code::kNoTimeLeft);
    // The message is held for one second before the run ends. The difference is taken because the
    // clock's total carries over from one round to the next.
    EXPECT_EQ(clock_.delayed_ms() - delayed, 1000);
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Row(2), " ****  TIME LIMIT EXCEEDED -- CALL BACK TOMORROW  ****");
    EXPECT_EQ(Users(), before);
    WriteConfig("A1");
  }
}

// One minute passes the time check, so the flag is cleared. The first text to the caller then
// makes the watchdog count 1 down to 0, and the run ends with the users file changed but nothing
// sent.
TEST_F(WelcomeTest, RemoteCallersLastMinuteRunsOutAtTheBannerAfterTheFlagIsCleared) {
  MakeRemoteCaller("Ann", true);
  io_.caller.minutes_left = 1;
  io_.link.last_minute_stamp = 0;  // the watchdog's first check counts a minute
  EXPECT_EQ(ExitCodeOf([&] { TimeCheckAndWelcome(run_); }), exit_code::kNoMinutesLeft);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Users(), Join({UserRecord("Ann", 0xFF), UserRecord("john smith", 0xFE, 0, 0, 0xFF),
                           UserRecord("John Smith", 0xFF)}));
}

// The lower bound of the time check: 1 is let through where 0 ends the run.
TEST_F(WelcomeTest, OneMinuteLeftIsEnough) {
  WelcomeLocalAnn(1);
  EXPECT_EQ(Picture(Screen(), 1, 3), kLocalBanner);
}

class WelcomeOneUserTest : public QbbsFixture {
 protected:
  WelcomeOneUserTest() { WriteUsers({UserRecord("John Smith", 0xFF)}); }
};

// Written at the old position, the banner would start at column 12, row 7 (10 + 3 - 1 and 5 + 3 -
// 1). It has to start at 1,1 whatever window and cursor were left behind.
TEST_F(WelcomeTest, WelcomeIsWrittenFromTheTopLeftOfA79ColumnWindow) {
  Screen().SetWindow(10, 5, 40, 20);
  Screen().GotoXY(3, 3);
  WelcomeLocalAnn(30);
  EXPECT_EQ(Picture(Screen(), 1, 3), kLocalBanner);
  EXPECT_EQ(Screen().window(), (Rect{1, 1, 79, 25}));
}

// The first text a remote caller is sent runs the watchdog, which counts a
// minute at once: no minutes left ends with 2 before anything is sent, the
// configuration unread and no flag touched.
TEST_F(WelcomeOneUserTest, RemoteCallerWithoutMinutesEndsAtTheWatchdog) {
  for (int minutes : {0, -3}) {
    SCOPED_TRACE(minutes);
    MakeRemoteCaller("Ann", true);
    io_.caller.minutes_left = static_cast<std::int16_t>(minutes);
    io_.link.last_minute_stamp = 0;
    std::filesystem::remove(dir_.path() + "/Natal-K.Cfg");
    EXPECT_EQ(ExitCodeOf([&] { TimeCheckAndWelcome(run_); }), exit_code::kNoMinutesLeft);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Users(), UserRecord("John Smith", 0xFF));
  }
}

TEST_F(UnusableQbbsDirectoryTest, WelcomeEndsWithSixBeforeTheBanner) {
  MakeRemoteCaller("Ann", false);
  EXPECT_EQ(ExitCodeOf([&] { TimeCheckAndWelcome(run_); }), exit_code::kDirectoryUnusable);
  // Position 0 means the message starts in the top left corner, with nothing of the banner before
  // it.
  EXPECT_EQ(AllRows().find("Cannot change to directory NOTDIR.BBS! Aborting..."), 0u);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Users(), UserRecord("John Smith", 0xFF));
}

}  // namespace
}  // namespace natal::testing
