#include "door/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/host_files.h"
#include "platform/program_exit.h"
#include "tests/door/door_fixture.h"

namespace natal::testing {
namespace {

LocalDateTime At(int year, int month, int day, int hour, int minute) {
  LocalDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  return t;
}

TEST(LogStampTest, FifteenCharactersWithLeadingZeros) {
  EXPECT_EQ(LogStamp(At(1991, 3, 7, 9, 5)), "07-Mar-91 09:05");
  EXPECT_EQ(LogStamp(At(2000, 1, 1, 0, 0)), "01-Jan-00 00:00");
  EXPECT_EQ(LogStamp(At(1993, 12, 21, 23, 59)), "21-Dec-93 23:59");
  // Outside 1990 to 2030 the year keeps its last two digits.
  EXPECT_EQ(LogStamp(At(2031, 10, 31, 12, 0)), "31-Oct-31 12:00");
  EXPECT_EQ(LogStamp(At(1989, 6, 15, 12, 0)), "15-Jun-89 12:00");
}

// Writes a SYSINFO.BBS whose last-caller field holds `length` and `name`.
std::string SysInfo(std::string_view name, std::size_t length) {
  std::string bytes(sys_info::kRecordSize, 'x');
  bytes[sys_info::kLastCallerOffset] = static_cast<char>(length);
  bytes.replace(sys_info::kLastCallerOffset + 1, name.size(), name);
  return bytes;
}

class ActivityLogTest : public DoorFixture {
 protected:
  ActivityLogTest() {
    SetClock(1991, 3, 7, 9, 5);
    io_.caller.caller_name = "jOHN o'neil SMITH-JONES";
  }
};

TEST_F(ActivityLogTest, EachEventAppendsItsLine) {
  dir_.WriteFile("qbbs/System.Log", "earlier line\r\n");
  dir_.WriteFile("qbbs/SysInfo.BBS", SysInfo("mARY lOU", 8));
  for (LogEventType event : {LogEventType::kLogin, LogEventType::kNewUser, LogEventType::kDeclined,
                             LogEventType::kFlagSet, LogEventType::kConfigSaved}) {
    LogEvent(run_, event);
  }
  EXPECT_EQ(SystemLog(),
            "earlier line\r\n"
            "07-Mar-91 09:05  > John O'neil Smith-Jones login Wickwell v4.35\r\n"
            "07-Mar-91 09:05  > John O'neil Smith-Jones new user to Wickwell v4.35\r\n"
            "07-Mar-91 09:05  > John O'neil Smith-Jones no Reveal birth date!\r\n"
            // The last caller as SYSINFO.BBS has it, not capitalised.
            "07-Mar-91 09:05  > Reset flag to mARY lOU\r\n"
            "07-Mar-91 09:05  > \"NATAL-K.CFG\" fixed at 07-Mar-91 09:05\r\n");
  EXPECT_EQ(io_.caller.caller_name, "John O'neil Smith-Jones");
  EXPECT_EQ(run_.last_caller_name, "mARY lOU");
}

// Control bytes of the drop file's name or SYSINFO.BBS's never reach the log
// raw: each is one "?", so the line stays one line and no terminal following
// the log takes a command from it. CP437 letters above 127 stay.
TEST_F(ActivityLogTest, ControlBytesOfANameAreShownAsQuestionMarks) {
  dir_.WriteFile("qbbs/System.Log", "");
  const std::string title = "\x1b]0;pwned\x07";
  dir_.WriteFile("qbbs/SysInfo.BBS", SysInfo(std::string("Bob\r\nX\x7F\x1a\0\x82", 10), 10));
  io_.caller.caller_name = "ann" + title + " l\x84\tE";
  LogEvent(run_, LogEventType::kLogin);
  LogEvent(run_, LogEventType::kFlagSet);
  EXPECT_EQ(SystemLog(),
            "07-Mar-91 09:05  > Ann?]0;pwned? L\x84?e login Wickwell v4.35\r\n"
            "07-Mar-91 09:05  > Reset flag to Bob??X???\x82\r\n");
  // The caller's name itself is kept as it came; only the log shows it so.
  EXPECT_EQ(io_.caller.caller_name, "Ann" + title + " L\x84\te");
}

TEST_F(ActivityLogTest, FlagSetLeavesTheCallerNameAlone) {
  dir_.WriteFile("qbbs/SysInfo.BBS", SysInfo("Mary Lou", 8));
  LogEvent(run_, LogEventType::kFlagSet);
  EXPECT_EQ(io_.caller.caller_name, "jOHN o'neil SMITH-JONES");
}

TEST_F(ActivityLogTest, ConfigSavedAtMidnightOfTheMillennium) {
  SetClock(2000, 1, 1, 0, 0);
  LogEvent(run_, LogEventType::kConfigSaved);
  EXPECT_EQ(SystemLog(), "01-Jan-00 00:00  > \"NATAL-K.CFG\" fixed at 01-Jan-00 00:00\r\n");
  // Stored back for this event too, though the line does not show it.
  EXPECT_EQ(io_.caller.caller_name, "John O'neil Smith-Jones");
}

TEST_F(ActivityLogTest, ThePathIsReadAfreshAtEveryCall) {
  dir_.WriteFile("other/System.Log", "");
  LogEvent(run_, LogEventType::kLogin);
  dir_.WriteFile("Natal-K.Cfg", "other\\\r\nA1\r\nTest BBS\r\n\r\n");
  LogEvent(run_, LogEventType::kConfigSaved);
  EXPECT_EQ(SystemLog(), "07-Mar-91 09:05  > John O'neil Smith-Jones login Wickwell v4.35\r\n");
  EXPECT_EQ(dir_.ReadFile("other/System.Log"),
            "07-Mar-91 09:05  > \"NATAL-K.CFG\" fixed at 07-Mar-91 09:05\r\n");
}

int LogErrorNumber(DoorRun& run, LogEventType event) {
  try {
    LogEvent(run, event);
  } catch (const RunTimeError& error) {
    return error.number();
  }
  return 0;
}

TEST_F(ActivityLogTest, AMissingLogIsNeverCreated) {
  std::filesystem::remove(dir_.path() + "/qbbs/System.Log");
  EXPECT_EQ(LogErrorNumber(run_, LogEventType::kLogin), 2);
  EXPECT_FALSE(dir_.Exists("qbbs/System.Log"));
  // Without its trailing backslash the path joins plainly: "qbbsSystem.Log".
  dir_.WriteFile("qbbs/System.Log", "");
  dir_.WriteFile("Natal-K.Cfg", "qbbs\r\n");
  EXPECT_EQ(LogErrorNumber(run_, LogEventType::kLogin), 2);
  EXPECT_EQ(SystemLog(), "");
  // A missing directory on the way is error 3.
  dir_.WriteFile("Natal-K.Cfg", "gone\\\r\n");
  EXPECT_EQ(LogErrorNumber(run_, LogEventType::kLogin), 3);
}

TEST_F(ActivityLogTest, FlagSetNeedsSysInfo) {
  EXPECT_EQ(LogErrorNumber(run_, LogEventType::kFlagSet), 2);
  EXPECT_EQ(SystemLog(), "");
}

using HostFilesTest = DoorFixture;

TEST_F(HostFilesTest, LastCallerIsTheCountedNameCutTo35) {
  dir_.WriteFile("qbbs/SYSINFO.BBS", SysInfo("Abc Def", 7));
  EXPECT_EQ(ReadLastCaller("qbbs\\"), "Abc Def");
  const std::string long_name(40, 'n');
  dir_.WriteFile("qbbs/SYSINFO.BBS", SysInfo(long_name, 40));
  EXPECT_EQ(ReadLastCaller("qbbs\\"), std::string(35, 'n'));
  // A length byte beyond the record reads no further than the record.
  dir_.WriteFile("qbbs/SYSINFO.BBS", SysInfo("", 255));
  EXPECT_EQ(ReadLastCaller("qbbs\\"), std::string(35, 'x'));
}

TEST_F(HostFilesTest, MissingOrShortSysInfoEndsTheProgram) {
  const auto number = [] {
    try {
      ReadLastCaller("qbbs\\");
    } catch (const RunTimeError& error) {
      return error.number();
    }
    return 0;
  };
  EXPECT_EQ(number(), 2);
  dir_.WriteFile("qbbs/SysInfo.BBS", std::string(100, '\0'));
  EXPECT_EQ(number(), 100);
}

}  // namespace
}  // namespace natal::testing
