// A program started with standard input or output closed: a file it opens
// must not take descriptor 0, 1 or 2, or the screen's text would be written
// into the data file and the file's bytes read as keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>

#include "platform/dos_path.h"
#include "platform/text_file.h"
#include "platform/typed_file.h"
#include "tests/support/fakes.h"

namespace natal {
namespace {

using testing::ScopedTempDir;

bool StandardIoAllClosed() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) return false;
  }
  return true;
}

TEST(StandardIoAuditTest, FilesOpenedWithStandardIoClosedStayClearOfIt) {
  ScopedTempDir dir;
  dir.WriteFile("Natal-K.Dat", std::string(39, 'r'));
  dir.WriteFile("Natal-K.Cfg", "old\r\n");
  dir.WriteFile("System.Log", "");
  struct Case {
    const char* what;
    std::function<bool()> open_and_check;
  };
  const Case cases[] = {
      {"typed file",
       [] {
         TypedFile file(39);
         file.Open("natal-k.dat", OpenMode::kReadWrite);
         return StandardIoAllClosed();
       }},
      {"created typed file",
       [] {
         TypedFile file(39);
         file.Open("New.Dat", OpenMode::kCreateNew);
         return StandardIoAllClosed();
       }},
      {"text reader",
       [] {
         TextReader reader;
         reader.Open("NATAL-K.CFG");
         return StandardIoAllClosed() && reader.ReadLine(255) == "old";
       }},
      {"replaced text file",
       [] {
         ReplaceTextFile("Natal-K.Cfg", {"new"});
         return StandardIoAllClosed();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int fd = 0; fd <= 2; ++fd) close(fd);
      bool ok = false;
      try {
        ok = c.open_and_check();
        // What the console would write to its standard output goes nowhere.
        ok = ok && write(STDOUT_FILENO, "screen", 6) < 0;
      } catch (...) {
        _exit(2);
      }
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(dir.ReadFile("Natal-K.Dat"), std::string(39, 'r'));
  EXPECT_EQ(dir.ReadFile("Natal-K.Cfg"), "new\r\n");
}

TEST(StandardIoAuditTest, KeepClearOfStandardIoMovesOnlyLowDescriptors) {
  const int high = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GT(high, 2);
  EXPECT_EQ(KeepClearOfStandardIo(high), high);
  close(high);
  EXPECT_EQ(KeepClearOfStandardIo(-1), -1);
}

}  // namespace
}  // namespace natal
