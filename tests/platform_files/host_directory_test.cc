/*
 * Checks that a file replaced through an opened directory changes as a whole or not at all. The
 * fixture makes a fresh directory, opens it once and fixes the umask; each of its tests then
 * plants files there, calls ReplaceFile and compares contents, modes and the complete listing, so
 * a leftover temporary file fails the test. Open reports failure as a line of text, empty on
 * success, while ReplaceFile throws a RunTimeError.
 */
#include "platform/host_directory.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/program_exit.h"
#include "tests/support/fakes.h"
#include "tests/support/size_limited_child.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Uses lstat, so a symbolic link is reported as a link and not as the file it names.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

class HostDirectoryTest : public ::testing::Test {
 protected:
  HostDirectoryTest() {
    fs::create_directory(out());
    EXPECT_EQ(directory_.Open(out(), "the bulletin directory"), "");
  }
  ~HostDirectoryTest() override { umask(old_umask_); }
  std::string out() const { return dir_.path() + "/out"; }
  std::string At(const std::string& name) const { return out() + "/" + name; }

  ScopedTempDir dir_;
  HostDirectory directory_;
  // Initialised before the constructor body runs, so the directory too is made under 022; the
  // destructor puts the old mask back for later tests in this process.
  mode_t old_umask_ = umask(022);
};

TEST_F(HostDirectoryTest, ReplacesTheFileWholeWithTheUmasksMode) {
  dir_.WriteFile("out/BIRTHDAY.ANS", "an old and longer bulletin");
  // Neither the old file's read-only mode nor its length may carry over: the new mode is 0666 less
  // the umask, 0644 under 022 and 0600 under 077.
  chmod(At("BIRTHDAY.ANS").c_str(), 0400);
  directory_.ReplaceFile("BIRTHDAY.ANS", "new");
  EXPECT_EQ(dir_.ReadFile("out/BIRTHDAY.ANS"), "new");
  EXPECT_EQ(ModeOf(At("BIRTHDAY.ANS")) & 07777, 0644u);
  umask(077);
  directory_.ReplaceFile("birthday.html", "page");
  EXPECT_EQ(ModeOf(At("birthday.html")) & 07777, 0600u);
  EXPECT_EQ(Listing(out()), (std::set<std::string>{"BIRTHDAY.ANS", "birthday.html"}));
}

TEST_F(HostDirectoryTest, ALinkAtTheNameIsReplacedAndWhatItNamesIsLeftAlone) {
  dir_.WriteFile("elsewhere", "not ours");
  fs::create_symlink(dir_.path() + "/elsewhere", At("BIRTHDAY.ASC"));
  directory_.ReplaceFile("BIRTHDAY.ASC", "text");
  EXPECT_TRUE(S_ISREG(ModeOf(At("BIRTHDAY.ASC"))));
  EXPECT_EQ(dir_.ReadFile("out/BIRTHDAY.ASC"), "text");
  EXPECT_EQ(dir_.ReadFile("elsewhere"), "not ours");
}

TEST_F(HostDirectoryTest, AStrayOfAGoneRunIsRemovedALiveOnesIsKept) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Until it is reaped, the ended child still holds its pid and could pass for a live writer.
  waitpid(gone, nullptr, 0);
  const std::string stray = "BIRTHDAY.ANS.new-" + std::to_string(gone) + "-3";
  // The parent outlives this test, so its pid stands for a run still at work.
  const std::string live = "BIRTHDAY.ANS.new-" + std::to_string(getppid()) + "-0";
  const std::string other = "BIRTHDAY.ASC.new-" + std::to_string(gone) + "-0";
  for (const std::string& name : {stray, live, other}) dir_.WriteFile("out/" + name, "x");
  directory_.ReplaceFile("BIRTHDAY.ANS", "new");
  // Only the strays of the file being replaced are looked at.
  EXPECT_EQ(Listing(out()), (std::set<std::string>{"BIRTHDAY.ANS", live, other}));
}

TEST_F(HostDirectoryTest, AFullDiskIsShortWriteAndLeavesTheOldFileAlone) {
  dir_.WriteFile("out/birthday.html", "yesterday");
  // 200 bytes against a limit of 100 cut the write short; the error number comes back as the
  // result, 0 meaning nothing was thrown.
  const int code = RunWithFileSizeLimit(100, [&] {
    try {
      directory_.ReplaceFile("birthday.html", std::string(200, 'x'));
    } catch (const RunTimeError& error) {
      return error.number();
    }
    return 0;
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(dir_.ReadFile("out/birthday.html"), "yesterday");
  EXPECT_EQ(Listing(out()), (std::set<std::string>{"birthday.html"}));
}

TEST(HostDirectoryOpenTest, ADirectoryThatIsNotThereOrIsAFileIsOneLine) {
  ScopedTempDir dir;
  dir.WriteFile("plain", "x");
  HostDirectory directory;
  EXPECT_EQ(
      directory.Open(dir.path() + "/missing", "the bulletin directory"),
      "Cannot use the bulletin directory " + dir.path() + "/missing: No such file or directory");
  EXPECT_EQ(directory.Open(dir.path() + "/plain", "the bulletin directory"),
            "Cannot use the bulletin directory " + dir.path() + "/plain: Not a directory");
  // An empty name is refused too, and leaves the space before the colon.
  EXPECT_EQ(directory.Open("", "the bulletin directory"),
            "Cannot use the bulletin directory : No such file or directory");
}

}  // namespace
}  // namespace natal::testing
