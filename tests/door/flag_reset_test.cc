#include "door/flag_reset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "doorio/exit_codes.h"
#include "tests/door/qbbs_fixture.h"

namespace natal::testing {
namespace {

class FlagResetTest : public QbbsFixture {
 protected:
  FlagResetTest() {
    // As stored: the mode shows and logs the name without capitalising it.
    dir_.WriteFile("qbbs/SysInfo.BBS", SysInfoRecord("jOHN smith"));
    // The last caller matches both the second and the third record when case is ignored; the tests
    // expect the first match to change and the other to stay as it is.
    WriteUsers({UserRecord("Ann"), UserRecord("JOHN SMITH", 0, 0x04), UserRecord("John Smith")});
  }
  int Run() {
    return ExitCodeOf([&] { RunFlagReset(run_); });
  }
  static constexpr const char* kLogLine = "21-Dec-93 14:05  > Reset flag to jOHN smith\r\n";
};

TEST_F(FlagResetTest, SetsTheFlagOfTheLastCallerShowsAndLogsTheName) {
  WriteConfig("A1");
  EXPECT_EQ(Run(), 0);
  // A1 is the lowest bit of the first flag byte, so that byte goes from 0 to 1 and the 0x04 beside
  // it stays.
  EXPECT_EQ(Users(),
            Join({UserRecord("Ann"), UserRecord("JOHN SMITH", 1, 0x04), UserRecord("John Smith")}));
  EXPECT_EQ(Row(1), "Reset Flag User : jOHN smith");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Screen().cursor_y(), 3);
  EXPECT_EQ(SystemLog(), kLogLine);
}

TEST_F(FlagResetTest, FlagAlreadySetStaysSetAndTheRecordIsKept) {
  // B3 is the third bit of the second byte, 0x04, which is already set; toggling it instead of
  // setting it would clear it.
  WriteConfig("B3");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Users(),
            Join({UserRecord("Ann"), UserRecord("JOHN SMITH", 0, 0x04), UserRecord("John Smith")}));
  EXPECT_EQ(SystemLog(), kLogLine);
}

// A line 2 that names no flag changes nothing, yet the mode shows and logs
// the name and ends with 0 as ever; only standard error says why.
class FlagLineNamingNoFlag : public FlagResetTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(FlagLineNamingNoFlag, LeavesUsersAloneShowsLogsAndEndsWithZero) {
  const std::string flag = GetParam();
  WriteConfig(flag);
  const std::string before = Users();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Users(), before);
  EXPECT_EQ(Row(1), "Reset Flag User : jOHN smith");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(SystemLog(), kLogLine);
  // An empty line has a wording of its own, as there is no text to quote.
  const std::string named = flag.empty()
                                ? "line 2 of Natal-K.Cfg is empty (no flag)"
                                : "line 2 of Natal-K.Cfg, \"" + flag + "\", is none of A1 to D8";
  EXPECT_EQ(said, "Natal-K ON set no flag: " + named +
                      "; the name is shown and logged all the same; set a flag with Natal-K /C\n");
}

// Letters must be capitals from A to D and digits from 1 to 8, and the whole line counts: A1 with
// a trailing blank is refused.
INSTANTIATE_TEST_SUITE_P(FlagReset, FlagLineNamingNoFlag,
                         ::testing::Values("b3", "zz", "a1", "E1", "A9", "A1 ", ""));

TEST_F(FlagResetTest, UnknownUserOrNoUsersFileStillEndsWithZeroAndSaysWhy) {
  WriteConfig("A1");
  dir_.WriteFile("qbbs/SysInfo.BBS", SysInfoRecord("Nobody"));
  const std::string before = Users();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error occured: the last caller Nobody is not in USERS.BBS (" + dir_.path() +
                "/qbbs/USERS.BBS); flag A1 was not changed\n");
  EXPECT_EQ(Users(), before);
  EXPECT_EQ(Row(1), "Reset Flag User : Nobody");

  std::filesystem::remove(dir_.path() + "/qbbs/USERS.BBS");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error occured: USERS.BBS not found: looked for " + dir_.path() +
                "/qbbs/USERS.BBS; flag A1 was not changed\n");
  EXPECT_FALSE(dir_.Exists("qbbs/USERS.BBS"));
  // Two lines, because both runs log the name although neither changed a flag.
  EXPECT_EQ(SystemLog(), std::string("21-Dec-93 14:05  > Reset flag to Nobody\r\n") +
                             "21-Dec-93 14:05  > Reset flag to Nobody\r\n");
}

TEST_F(FlagResetTest, MissingLogEndsWithErrorTwoAfterTheFlagIsSet) {
  WriteConfig("A1");
  std::filesystem::remove(dir_.path() + "/qbbs/System.Log");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Users(),
            Join({UserRecord("Ann"), UserRecord("JOHN SMITH", 1, 0x04), UserRecord("John Smith")}));
  EXPECT_FALSE(dir_.Exists("qbbs/System.Log"));
}

TEST_F(UnusableQbbsDirectoryTest, FlagResetEndsWithSixAndLogsNothing) {
  EXPECT_EQ(ExitCodeOf([&] { RunFlagReset(run_); }), exit_code::kDirectoryUnusable);
  EXPECT_EQ(Row(1), "Cannot change to directory NOTDIR.BBS! Aborting...");
  EXPECT_EQ(SystemLog(), "");
  // The configured path has no closing backslash, so a file name joined to it would give this
  // name.
  EXPECT_FALSE(dir_.Exists("NotDir.BBSSystem.Log"));
}

}  // namespace
}  // namespace natal::testing
