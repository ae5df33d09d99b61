// A DOOR32.SYS run uses the QuickBBS files where they exist and goes on
// without them where they do not; a QuickBBS run still needs every one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/activity_log.h"
#include "door/status_line.h"
#include "door/welcome.h"
#include "tests/door/qbbs_fixture.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;

// Starts from a complete set of QuickBBS files with the optional switch on; each test then removes
// or replaces what it is about.
class OptionalHostFilesTest : public QbbsFixture {
 protected:
  OptionalHostFilesTest() {
    // All eight bits of the first flag byte are set, so clearing A1 shows as 0xFE and an untouched
    // record as 0xFF.
    WriteUsers({UserRecord("John Smith", 0xFF)});
    run_.quick_bbs_files_optional = true;
  }
  void Remove(const std::string& name) { fs::remove(dir_.path() + "/" + name); }
  std::string DoorLog() const { return dir_.ReadFile("Natal-K.Log"); }
};

TEST_F(OptionalHostFilesTest, NoExitInfoLeavesTheWantChatFieldBlank) {
  Remove("qbbs/ExitInfo.BBS");
  io_.caller.caller_name = "Ann Lee";
  DrawStatusLine(run_);
  EXPECT_EQ(Row(25), "(Ascii)");
  // Columns 37 to 80 are 44 cells. They keep the colour of the line even though no text stands in
  // them.
  EXPECT_EQ(Attrs(25, 37, 80), std::vector<std::uint8_t>(44, 0x1F));
}

TEST_F(OptionalHostFilesTest, ExitInfoThereIsStillRead) {
  dir_.WriteFile("qbbs/ExitInfo.BBS", ExitInfoRecord(1));
  DrawStatusLine(run_);
  // Index 36 is column 37, where the want-chat field begins.
  EXPECT_EQ(Row(25).substr(36), "(Want-Chat)");
}

TEST_F(OptionalHostFilesTest, NoSysInfoOrNoUsersSkipsTheFlagStepSilently) {
  for (const char* missing : {"qbbs/SysInfo.BBS", "qbbs/USERS.BBS"}) {
    // Each round writes all the files again, since the round before has removed one of them.
    QbbsFixture::WriteConfig("A1");
    dir_.WriteFile("qbbs/SysInfo.BBS", SysInfoRecord("John Smith"));
    WriteUsers({UserRecord("John Smith", 0xFF)});
    Remove(missing);
    // Text left from the round before would otherwise be searched as well.
    console_->ClrScr();
    MakeRemoteCaller("ann lee", false);
    TimeCheckAndWelcome(run_);
    EXPECT_NE(Sent().find("Welcome to"), std::string::npos) << missing;
    EXPECT_EQ(AllRows().find("Error occured"), std::string::npos) << missing;
    // The user file is itself the missing one in the second round. In the first it must be
    // unchanged, because without SysInfo.BBS there is no last caller whose flag could be cleared.
    if (fs::exists(dir_.path() + "/qbbs/USERS.BBS")) {
      EXPECT_EQ(Users(), UserRecord("John Smith", 0xFF)) << missing;
    }
  }
}

TEST_F(OptionalHostFilesTest, FlagIsClearedWhenTheFilesAreThere) {
  QbbsFixture::WriteConfig("A1");
  MakeRemoteCaller("ann lee", false);
  TimeCheckAndWelcome(run_);
  // The record belongs to John Smith, the last caller in SysInfo.BBS, and not to ann lee, who is
  // in the door. Clearing A1 takes the lowest bit from 0xFF.
  EXPECT_EQ(Users(), UserRecord("John Smith", 0xFE));
}

TEST_F(OptionalHostFilesTest, NoQuickBbsDirectoryHoldsNoFiles) {
  dir_.WriteFile("Natal-K.Cfg", "nowhere\\\r\nA1\r\nTest BBS\r\n\r\n");
  MakeRemoteCaller("ann lee", false);
  DrawStatusLine(run_);
  TimeCheckAndWelcome(run_);
  LogEvent(run_, LogEventType::kLogin);
  EXPECT_EQ(AllRows().find("Error occured"), std::string::npos);
  // With no board log to write to, the login goes to the door's own Natal-K.Log.
  EXPECT_EQ(DoorLog(), "21-Dec-93 14:05  > Ann Lee login Wickwell v4.35\r\n");
}

TEST_F(OptionalHostFilesTest, EmptyLineOneLooksForNoQuickBbsFileAtAll) {
  // The door directory holds a full set of QuickBBS files: an empty path
  // must not turn them into the board's.
  for (const char* name : {"SysInfo.BBS", "ExitInfo.BBS", "USERS.BBS", "System.Log"}) {
    dir_.WriteFile(name, dir_.ReadFile(std::string("qbbs/") + name));
  }
  // Replaces the copy, whose want-chat byte is 0, so that reading this file by mistake would show
  // on row 25.
  dir_.WriteFile("ExitInfo.BBS", ExitInfoRecord(1));
  dir_.WriteFile("Natal-K.Cfg", "\r\nA1\r\nTest BBS\r\n\r\n");
  MakeRemoteCaller("ann lee", false);
  DrawStatusLine(run_);
  TimeCheckAndWelcome(run_);
  LogEvent(run_, LogEventType::kLogin);
  EXPECT_EQ(Row(25), "(Ascii)");  // no want-chat from ./ExitInfo.BBS
  // The flag step would have made this 0xFE if it had taken the door directory for the board's.
  EXPECT_EQ(dir_.ReadFile("USERS.BBS"), UserRecord("John Smith", 0xFF));
  EXPECT_EQ(dir_.ReadFile("System.Log"), "");
  EXPECT_EQ(DoorLog(), "21-Dec-93 14:05  > Ann Lee login Wickwell v4.35\r\n");
}

TEST_F(OptionalHostFilesTest, NoSystemLogWritesTheSameLinesToTheDoorsLog) {
  Remove("qbbs/System.Log");
  io_.caller.caller_name = "ANN LEE";
  LogEvent(run_, LogEventType::kNewUser);
  // Another minute tells the two lines apart, and shows that the second is added after the first
  // instead of replacing it.
  clock_.Set(1993, 12, 21, 14, 6);
  LogEvent(run_, LogEventType::kLogin);
  EXPECT_EQ(DoorLog(),
            "21-Dec-93 14:05  > Ann Lee new user to Wickwell v4.35\r\n"
            "21-Dec-93 14:06  > Ann Lee login Wickwell v4.35\r\n");
  // A missing board log is not created on the way.
  EXPECT_FALSE(fs::exists(dir_.path() + "/qbbs/System.Log"));
}

TEST_F(OptionalHostFilesTest, SystemLogThereIsUsed) {
  io_.caller.caller_name = "Ann Lee";
  LogEvent(run_, LogEventType::kLogin);
  EXPECT_EQ(SystemLog(), "21-Dec-93 14:05  > Ann Lee login Wickwell v4.35\r\n");
  EXPECT_FALSE(fs::exists(dir_.path() + "/Natal-K.Log"));
}

TEST_F(OptionalHostFilesTest, AQuickBbsRunStillNeedsEveryFile) {
  // The same gaps that the tests above get past now end the run with 2, both in the log and in the
  // status line.
  run_.quick_bbs_files_optional = false;
  Remove("qbbs/System.Log");
  Remove("qbbs/ExitInfo.BBS");
  EXPECT_EQ(ExitCodeOf([&] { LogEvent(run_, LogEventType::kLogin); }), 2);
  EXPECT_EQ(ExitCodeOf([&] { DrawStatusLine(run_); }), 2);
  // The door's own log stands in only when the files are optional.
  EXPECT_FALSE(fs::exists(dir_.path() + "/Natal-K.Log"));
}

}  // namespace
}  // namespace natal::testing
