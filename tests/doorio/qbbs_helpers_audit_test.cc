// CheckDirectory's abort lines where the door has no local screen, and
// UpdateUserFlag on a USERS.BBS that exists but is no file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doorio/text_helpers.h"
#include "doorio/user_flags.h"
#include "platform/console.h"
#include "tests/support/exit_code_of.h"
#include "tests/support/fakes.h"

namespace natal::testing {
namespace {

// With the caller on the door's standard I/O there is no screen: the line
// that explains exit code 6 must reach standard error.
TEST(CheckDirectoryWithoutScreen, AbortLinesGoToStandardError) {
  ScopedTempDir dir;
  std::unique_ptr<Console> console = Console::Open(ConsoleKind::kNone, false);

  ::testing::internal::CaptureStderr();
  const int code = ExitCodeOf([&] { CheckDirectory(*console, "c:\\no\\qbbs\\"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot change to directory C:\\NO\\QBBS! Aborting...\n");
  EXPECT_EQ(code, 6);

  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((dir.path() + "/gone").c_str()), 0);
  ::testing::internal::CaptureStderr();
  const int unreadable = ExitCodeOf([&] { CheckDirectory(*console, "/"); });
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(said, "Error reading current directory!  Aborting...\n");
  EXPECT_EQ(unreadable, 6);
}

TEST(CheckDirectoryWithoutScreen, SuccessSaysNothing) {
  ScopedTempDir dir;
  std::unique_ptr<Console> console = Console::Open(ConsoleKind::kNone, false);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CheckDirectory(*console, dir.path() + "\\"), dir.path() + "\\");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A directory where USERS.BBS should be is found by the search but cannot
// be opened: that is a failed open (access denied), not "no USERS.BBS".
TEST(UpdateUserFlagOnADirectory, EndsWithAccessDenied) {
  ScopedTempDir dir;
  ASSERT_EQ(mkdir("USERS.BBS", 0755), 0);
  EXPECT_EQ(ExitCodeOf([] { UpdateUserFlag("", "Ann", 1, user_flag::kSet); }), 5);
}

}  // namespace
}  // namespace natal::testing
