/*
 * Runs FileExists and CheckDirectory against real files in a temporary directory that is also the
 * current directory, so relative names in the cases resolve there. CheckDirectory either returns
 * the path with its closing backslash or throws ProgramExit with code 6. The fixture reads the
 * abort line from the console's model, and the last tests read it from standard error, where the
 * reason follows it.
 */
#include "doorio/text_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/program_exit.h"
#include "tests/support/console_reading.h"
#include "tests/support/exit_code_of.h"
#include "tests/support/fakes.h"

namespace natal {
namespace {

using testing::RowText;

using testing::ExitCodeOf;
using testing::ScopedTempDir;

TEST(FileExists, DirectorySearchOfTheFirst79) {
  ScopedTempDir dir;
  // The lookup ignores case and takes wildcards. A name of 79 n's stands beside it: asking for 79
  // N's plus ".Cfg" (83 characters) finds it, because what follows the 79th is dropped.
  dir.WriteFile("Natal-K.Cfg", "");
  dir.WriteFile(std::string(79, 'n'), "");
  EXPECT_TRUE(FileExists("NATAL-K.CFG"));
  EXPECT_TRUE(FileExists("natal-k.*"));
  EXPECT_TRUE(FileExists(std::string(79, 'N') + ".Cfg"));
  EXPECT_FALSE(FileExists("Natal-K.Dat"));
}

// One console serves every call within a test, so abort lines pile up: the first is on row 1, the
// next on row 2.
class CheckDirectoryTest : public ::testing::Test {
 protected:
  // The code the call ended with (-1 when it returned) and what it wrote.
  int ExitOf(std::string_view path) {
    try {
      // Assigned only when the call returns; after an exit, result_ still holds the previous path.
      result_ = CheckDirectory(*console_, path);
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }
  std::string Row(int y) const {
    std::string row = RowText(console_->model(), y);
    // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }

  ScopedTempDir dir_;
  // Even a console of kind kNone keeps the model that Row reads.
  std::unique_ptr<Console> console_ = Console::Open(ConsoleKind::kNone, false);
  std::string result_;
};

TEST_F(CheckDirectoryTest, ReturnsThePathWithOneBackslash) {
  dir_.WriteFile("QBBS/x", "");
  struct Case {
    std::string path, expected;
  };
  // The directory on disk is QBBS, yet the typed case comes back. Only the ending changes: a slash
  // becomes a backslash, and an empty path gives a lone backslash.
  const Case cases[] = {
      {"qbbs", "qbbs\\"},
      {"qbbs\\", "qbbs\\"},
      {"qbbs/", "qbbs\\"},
      {"", "\\"},
      {dir_.path() + "/QBBS", dir_.path() + "/QBBS\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExitOf(c.path), -1) << c.path;
    EXPECT_EQ(result_, c.expected) << c.path;
  }
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), dir_.path());  // never left
  EXPECT_EQ(Row(1), "");                     // nothing written
}

TEST_F(CheckDirectoryTest, DriveRootComesBackAsGiven) {
  setenv("NATAL_DRIVE_C", dir_.path().c_str(), 1);
  EXPECT_EQ(ExitOf("C:\\"), -1);
  EXPECT_EQ(result_, "C:\\");
  // Without the mapping the same path fails, and the message shows it less its backslash, as "C:".
  unsetenv("NATAL_DRIVE_C");
  EXPECT_EQ(ExitOf("C:\\"), 6);
  EXPECT_EQ(Row(1), "Cannot change to directory C:! Aborting...");
}

TEST_F(CheckDirectoryTest, MissingDirectoryEndsWithCode6) {
  dir_.WriteFile("plain.txt", "");
  EXPECT_EQ(ExitOf("c:\\qbbs\\"), 6);
  EXPECT_EQ(Row(1), "Cannot change to directory C:\\QBBS! Aborting...");
  EXPECT_EQ(ExitOf("plain.txt"), 6);  // a file is no directory
  EXPECT_EQ(Row(2), "Cannot change to directory PLAIN.TXT! Aborting...");
  // The trailing slash goes as a backslash does; a host path is shown in
  // upper case too, as DOS showed every name.
  EXPECT_EQ(ExitOf("/srv/No/qbbs/"), 6);
  EXPECT_EQ(Row(3), "Cannot change to directory /SRV/NO/QBBS! Aborting...");
}

// The name DOS took is its first 79 characters, and so is the name shown.
TEST_F(CheckDirectoryTest, ALongPathIsShownCutTo79) {
  // "/srv/" takes 5 of the 79 characters, leaving 74 of the 90 q's. The message is then 27 + 79 +
  // 13 = 119 characters, 80 on row 1 and 39 on row 2. Column 80 holds a Q, so Row's trimming loses
  // nothing at the join.
  const std::string path = "/srv/" + std::string(90, 'q') + "/";
  EXPECT_EQ(ExitOf(path), 6);
  // The line wraps at the screen's 80 columns.
  EXPECT_EQ(Row(1) + Row(2),
            "Cannot change to directory /SRV/" + std::string(74, 'Q') + "! Aborting...");
}

TEST_F(CheckDirectoryTest, UnreadableCurrentDirectoryEndsWithCode6) {
  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  // Removing the directory the process stands in makes the current directory unreadable. "/"
  // itself exists, so the exit can't come from the target.
  ASSERT_EQ(rmdir((dir_.path() + "/gone").c_str()), 0);
  EXPECT_EQ(ExitOf("/"), 6);
  // Go back to a directory that exists before anything else relies on relative names.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(Row(1), "Error reading current directory!  Aborting...");
}

// With the caller on the door's standard I/O there is no screen: the line
// that explains exit code 6 must reach standard error.
TEST(CheckDirectoryWithoutScreen, AbortLinesGoToStandardError) {
  ScopedTempDir dir;
  std::unique_ptr<Console> console = Console::Open(ConsoleKind::kNone, false);

  ::testing::internal::CaptureStderr();
  const int code = ExitCodeOf([&] { CheckDirectory(*console, "c:\\no\\qbbs\\"); });
  // The mapping reason appears only while NATAL_DRIVE_C is unset.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot change to directory C:\\NO\\QBBS! Aborting... the QuickBBS directory (line 1 "
            "of Natal-K.Cfg): drive C: has no mapping: set NATAL_DRIVE_C to the host directory "
            "that stands for it\n");
  EXPECT_EQ(code, 6);

  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((dir.path() + "/gone").c_str()), 0);
  ::testing::internal::CaptureStderr();
  const int unreadable = ExitCodeOf([&] { CheckDirectory(*console, "/"); });
  // Ends the capture before the ASSERT below, which could leave the test early.
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // Position 0 means the text starts this way; what follows is left open.
  EXPECT_EQ(said.find("Error reading current directory!  Aborting... the door's current "
                      "directory was removed"),
            0u)
      << said;
  EXPECT_EQ(unreadable, 6);
}

TEST(CheckDirectoryWithoutScreen, SuccessSaysNothing) {
  ScopedTempDir dir;
  std::unique_ptr<Console> console = Console::Open(ConsoleKind::kNone, false);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CheckDirectory(*console, dir.path() + "\\"), dir.path() + "\\");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace natal
