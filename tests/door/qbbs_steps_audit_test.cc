// The QuickBBS steps of a door run and the two maintenance modes: the text
// mode they start from, where the welcome is written, and what an unusable
// QuickBBS directory leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/config_editor.h"
#include "door/flag_reset.h"
#include "door/status_line.h"
#include "door/welcome.h"
#include "doorio/exit_codes.h"
#include "tests/door/qbbs_fixture.h"

namespace natal::testing {
namespace {

struct ModeCase {
  int before;
  int after;
};
// 40-column modes become colour mode 3; the 80-column ones are kept.
constexpr ModeCase kModes[] = {{0, 3}, {1, 3}, {2, 2}, {3, 3}, {7, 7}};

class QbbsStepsAuditTest : public QbbsFixture {
 protected:
  QbbsStepsAuditTest() { WriteUsers({UserRecord("John Smith", 0xFF)}); }
};

TEST_F(QbbsStepsAuditTest, StatusLineSwitchesOnlyFortyColumnModes) {
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.before);
    Screen().SetTextMode(c.before);
    Screen().SetWindow(1, 1, 80, 25);
    Screen().Write("row one");
    io_.caller.caller_name = "Ann";
    io_.caller.baud_text = "0 BAUD,N,8,1";
    DrawStatusLine(run_);
    EXPECT_EQ(Screen().text_mode(), c.after);
    // A switch clears the screen; a kept mode leaves row 1 alone.
    EXPECT_EQ(Row(1), c.before == c.after ? "row one" : "");
    EXPECT_EQ(Row(24).substr(0, 3), "Ann");
    EXPECT_EQ(Screen().At(80, 25).attr, 0x1F);
  }
}

TEST_F(QbbsStepsAuditTest, ConfigFormSwitchesOnlyFortyColumnModes) {
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.before);
    Screen().SetTextMode(c.before);
    keyboard_.Type("q");
    EXPECT_EQ(ExitCodeOf([&] { RunConfigEditor(run_); }), 0);
    EXPECT_EQ(Screen().text_mode(), c.after);
    EXPECT_EQ(Row(2).substr(29, 21), "Wickwell VERSION 4.35");
  }
}

TEST_F(QbbsStepsAuditTest, WelcomeIsWrittenFromTheTopLeftOfA79ColumnWindow) {
  Screen().SetWindow(10, 5, 40, 20);
  Screen().GotoXY(3, 3);
  io_.caller.local = true;
  io_.caller.caller_name = "ann";
  io_.caller.minutes_left = 30;
  TimeCheckAndWelcome(run_);
  EXPECT_EQ(Row(1), "Welcome to \xF9Wickwell\xF9 v4.35, Ann");
  EXPECT_EQ(Row(3), "Thanks for using Wickwell !");
  EXPECT_EQ(Screen().window(), (Rect{1, 1, 79, 25}));
}

// The first text a remote caller is sent runs the watchdog, which counts a
// minute at once: no minutes left ends with 2 before anything is sent, the
// configuration unread and no flag touched.
TEST_F(QbbsStepsAuditTest, RemoteCallerWithoutMinutesEndsAtTheWatchdog) {
  for (int minutes : {0, -3}) {
    SCOPED_TRACE(minutes);
    MakeRemoteCaller("Ann", true);
    io_.caller.minutes_left = static_cast<std::int16_t>(minutes);
    io_.caller.last_minute_stamp = 0;
    std::filesystem::remove(dir_.path() + "/Natal-K.Cfg");
    EXPECT_EQ(ExitCodeOf([&] { TimeCheckAndWelcome(run_); }), exit_code::kNoMinutesLeft);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Users(), UserRecord("John Smith", 0xFF));
  }
}

class UnusableQbbsDirectoryTest : public QbbsStepsAuditTest {
 protected:
  // SYSINFO.BBS is read at the path as written; the directory test of the
  // flag step refuses a path that is a file, not a directory.
  UnusableQbbsDirectoryTest() {
    dir_.WriteFile("NotDir.BBSSysInfo.BBS", SysInfoRecord("John Smith"));
    dir_.WriteFile("NotDir.BBS", "");
    dir_.WriteFile("Natal-K.Cfg", "NotDir.BBS\r\nA1\r\nTest BBS\r\n\r\n");
  }
};

TEST_F(UnusableQbbsDirectoryTest, WelcomeEndsWithSixBeforeTheBanner) {
  MakeRemoteCaller("Ann", false);
  EXPECT_EQ(ExitCodeOf([&] { TimeCheckAndWelcome(run_); }), exit_code::kDirectoryUnusable);
  EXPECT_EQ(AllRows().find("Cannot change to directory NOTDIR.BBS! Aborting..."), 0u);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Users(), UserRecord("John Smith", 0xFF));
}

TEST_F(UnusableQbbsDirectoryTest, FlagResetEndsWithSixAndLogsNothing) {
  EXPECT_EQ(ExitCodeOf([&] { RunFlagReset(run_); }), exit_code::kDirectoryUnusable);
  EXPECT_EQ(Row(1), "Cannot change to directory NOTDIR.BBS! Aborting...");
  EXPECT_EQ(SystemLog(), "");
  EXPECT_FALSE(dir_.Exists("NotDir.BBSSystem.Log"));
}

}  // namespace
}  // namespace natal::testing
