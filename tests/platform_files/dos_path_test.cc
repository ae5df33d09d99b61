#include "platform/dos_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/text_file.h"
#include "platform/typed_file.h"
#include "tests/support/fakes.h"

namespace natal {
namespace {

using testing::ScopedTempDir;

using ScopedEnv = testing::ScopedEnvironment;

class DosPathTest : public ::testing::Test {
 protected:
  // The pairs abc/ABC and aBd/ABD differ in case alone, so that a name can match exactly, or match
  // two files with neither exact.
  void SetUp() override {
    dir_.WriteFile("Natal-K.Cfg", "x");
    dir_.WriteFile("Sub/File.txt", "x");
    dir_.WriteFile("abc", "x");
    dir_.WriteFile("ABC", "x");
    dir_.WriteFile("aBd", "x");
    dir_.WriteFile("ABD", "x");
  }
  ScopedTempDir dir_;
};

TEST_F(DosPathTest, ResolvesComponentsWithoutCase) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // Longer than the 79 characters that count: 85 go in and the first 79 come back.
  const std::string long_name(85, 'L');
  const Case cases[] = {
      {"NATAL-K.CFG", "Natal-K.Cfg"},
      {"natal-k.cfg", "Natal-K.Cfg"},
      {"abc", "abc"},  // the exact name wins
      {"ABC", "ABC"},
      {"Abc", "ABC"},  // else the first in byte order
      {"abd", "ABD"},
      {"New.Dat", "New.Dat"},  // no match: as spelled
      {"SUB\\file.TXT", "Sub/File.txt"},
      {"sub/FILE.txt", "Sub/File.txt"},
      {"sub\\\\file.txt", "Sub/File.txt"},
      {"Sub\\", "Sub/"},
      {"SUB\\New.Log", "Sub/New.Log"},
      {"NoDir\\File.txt", "NoDir/File.txt"},
      {std::string("abc\0def", 7), "abc"},
      {long_name, long_name.substr(0, 79)},
      {"", "."},
  };
  for (const Case& c : cases) {
    // In byte order capitals come before small letters, so Abc, which has no exact match, finds
    // ABC before abc.
    const HostPath host = ResolveDosName(c.name);
    EXPECT_EQ(host.error, 0) << c.name;
    EXPECT_EQ(host.path, c.expected) << c.name;
  }
}

// A directory that has not changed for a while is listed once and the
// listing kept; any change to it is seen at the next look-up all the same.
TEST_F(DosPathTest, KeptListingOfASettledDirectoryFollowsItsChanges) {
  dir_.WriteFile("Board/SYSTEM.LOG", "x");
  dir_.WriteFile("Board/abc", "x");
  dir_.WriteFile("Board/ABC", "x");
  sleep(3);  // settled: changed seconds before it is listed
  auto resolve = [](const char* name) { return ResolveDosName(name).path; };
  // The second pass asks the same questions once a listing may have been kept, and must get the
  // same answers.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(resolve("board/System.Log"), "Board/SYSTEM.LOG");
    EXPECT_EQ(resolve("BOARD/abc"), "Board/abc");
    EXPECT_EQ(resolve("Board/Abc"), "Board/ABC");
    EXPECT_EQ(resolve("Board/Users.Bbs"), "Board/Users.Bbs");
  }
  // Until now Users.Bbs came back as spelled, for want of a match. A kept listing that missed the
  // new file would go on giving that answer.
  dir_.WriteFile("Board/USERS.BBS", "x");
  EXPECT_EQ(resolve("Board/Users.Bbs"), "Board/USERS.BBS");
  ASSERT_EQ(rename((dir_.path() + "/Board/SYSTEM.LOG").c_str(),
                   (dir_.path() + "/Board/system.log").c_str()),
            0);
  EXPECT_EQ(resolve("Board/System.Log"), "Board/system.log");
  // With the exact match gone, the same name must fall back to ABC.
  ASSERT_EQ(unlink((dir_.path() + "/Board/abc").c_str()), 0);
  EXPECT_EQ(resolve("Board/abc"), "Board/ABC");
}

// A listing taken once spells the directory's next names for the opens
// without a look at the disk, settled or not; a name that no longer holds
// (renamed, removed, or created after the listing) is looked up afresh.
TEST_F(DosPathTest, OpensFollowTheDirectoryWhenTheListingTheyUsedIsOld) {
  dir_.WriteFile("Board/SYSTEM.LOG", "log");
  dir_.WriteFile("Board/EXITINFO.BBS", "exit");
  auto open = [](const char* name) {
    const OpenedFile opened = OpenDosFile(name, O_RDONLY);
    if (opened.fd >= 0) close(opened.fd);
    return opened.fd >= 0 ? opened.host_path : "error " + std::to_string(opened.error);
  };
  auto path = [this](const char* name) { return dir_.path() + "/Board/" + name; };
  EXPECT_EQ(open("Board/System.Log"), "Board/SYSTEM.LOG");  // listed here
  EXPECT_EQ(open("Board/ExitInfo.Bbs"), "Board/EXITINFO.BBS");
  ASSERT_EQ(rename(path("SYSTEM.LOG").c_str(), path("system.log").c_str()), 0);
  EXPECT_EQ(open("Board/System.Log"), "Board/system.log");
  dir_.WriteFile("Board/USERS.BBS", "users");
  EXPECT_TRUE(FileExists("Board/Users.Bbs"));
  EXPECT_EQ(open("Board/Users.Bbs"), "Board/USERS.BBS");
  ASSERT_EQ(unlink(path("USERS.BBS").c_str()), 0);
  EXPECT_FALSE(FileExists("Board/Users.Bbs"));
  EXPECT_EQ(open("Board/Users.Bbs"), "error 2");
  EXPECT_EQ(open("Board/ExitInfo.Bbs"), "Board/EXITINFO.BBS");
}

TEST_F(DosPathTest, LeadingSeparatorIsAbsolute) {
  // Mixes both separators: the host's in the directory part, the DOS one after it.
  std::string dos = dir_.path() + "/SUB\\FILE.TXT";
  EXPECT_EQ(ResolveDosName(dos).path, dir_.path() + "/Sub/File.txt");
  EXPECT_EQ(ResolveDosName("\\").path, "/");
}

TEST_F(DosPathTest, DriveLettersMapThroughTheEnvironment) {
  // The mapped directory ends in a slash, yet the paths below have just one at the join, and a
  // bare Q: has none at its end.
  ScopedEnv mapped("NATAL_DRIVE_Q", (dir_.path() + "/").c_str());
  ScopedEnv unmapped("NATAL_DRIVE_W", nullptr);
  EXPECT_EQ(ResolveDosName("Q:\\SUB\\FILE.TXT").path, dir_.path() + "/Sub/File.txt");
  EXPECT_EQ(ResolveDosName("q:sub\\file.txt").path, dir_.path() + "/Sub/File.txt");
  EXPECT_EQ(ResolveDosName("Q:").path, dir_.path());
  EXPECT_EQ(ResolveDosName("Q:\\").path, dir_.path() + "/");
  // Error 3 is DOS's "path not found"; a drive without a mapping gives it whether or not a
  // backslash follows the colon.
  EXPECT_EQ(ResolveDosName("W:\\QBBS\\").error, 3);
  EXPECT_EQ(ResolveDosName("w:x").error, 3);
  EXPECT_FALSE(FileExists("W:\\*"));
  EXPECT_TRUE(FileExists("Q:\\natal-k.cfg"));
  EXPECT_TRUE(DosDirectoryEnterable("Q:"));
  EXPECT_FALSE(DosDirectoryEnterable("W:"));
}

TEST_F(DosPathTest, FileExistsSearchesLikeDos) {
  struct Case {
    std::string name;
    bool expected;
  };
  // The name is exactly 79 characters long, so the case that adds "ignored" matches once the extra
  // characters are cut off.
  dir_.WriteFile(std::string(79, 'F'), "x");
  const Case cases[] = {
      {"natal-k.cfg", true},
      {"Sub", true},  // a directory counts
      {"*.CFG", true},
      {"N?TAL-K.*", true},
      {"n*k.c?g", true},
      {"*.XYZ", false},
      {"Natal-K.Cf?x", false},
      {"SUB\\*.TXT", true},
      {"sub\\*.dat", false},
      {"NoDir\\*", false},
      {"missing.txt", false},
      {"", false},
      {std::string(79, 'f') + "ignored", true},  // only the first 79 count
      {"/dev/null", true},                       // a device counts
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.expected) << c.name;
}

TEST_F(DosPathTest, DirectoryEnterable) {
  // The empty name resolves to the current directory, which can be entered.
  EXPECT_TRUE(DosDirectoryEnterable(""));
  EXPECT_TRUE(DosDirectoryEnterable("SUB"));
  EXPECT_TRUE(DosDirectoryEnterable("sub\\"));
  EXPECT_FALSE(DosDirectoryEnterable("Natal-K.Cfg"));
  EXPECT_FALSE(DosDirectoryEnterable("NoDir"));
}

// A directory without search permission cannot be entered. Root may enter
// anything, so the check runs as nobody when the test runs as root.
TEST_F(DosPathTest, DirectoryWithoutSearchPermissionIsNotEnterable) {
  // The child may run as another user, who needs search permission here as well; without it OPEN
  // would fail along with locked.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir("Open", 0755), 0);
  ASSERT_EQ(mkdir("Locked", 0755), 0);
  // Mode 0644 lets the directory be read but has no execute bits, and those are what entering it
  // needs.
  ASSERT_EQ(chmod("Locked", 0644), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. Exit status
    // 2 tells a failed switch from a wrong answer, which is 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    _exit(DosDirectoryEnterable("OPEN") && !DosDirectoryEnterable("locked") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CurrentDirectory, ReadableUntilRemoved) {
  ScopedTempDir dir;
  EXPECT_TRUE(CurrentDirectoryReadable());
  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  // The process stands inside the directory it removes, so the path is given in full.
  ASSERT_EQ(rmdir((dir.path() + "/gone").c_str()), 0);
  EXPECT_FALSE(CurrentDirectoryReadable());
  // Back to a directory that exists, so that what runs next has a valid current directory.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
}

// A program started with standard input or output closed: a file it opens
// must not take descriptor 0, 1 or 2, or the screen's text would be written
// into the data file and the file's bytes read as keys.
bool StandardIoAllClosed() {
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD succeeds on any open descriptor and fails on a closed one, so one success is enough
    // to say no.
    if (fcntl(fd, F_GETFD) >= 0) return false;
  }
  return true;
}

TEST(KeepClearOfStandardIo, FilesOpenedWithStandardIoClosedStayClearOfIt) {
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
         // The result is worked out before the local file object is destroyed, so the check is
         // made while it is still in scope.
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
    // Each case has its own child, since closing descriptors 0 to 2 here would take away the
    // test's own output.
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
        // An exception must not leave this block, or the child would carry on as a second copy of
        // the test run. _exit also skips the destructors, so the temporary directory stays for the
        // parent.
        _exit(2);
      }
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // Read back in the parent after all the children: the data file still holds its 39 bytes with no
  // screen text in them, and the replaced file has its new line with CR LF.
  EXPECT_EQ(dir.ReadFile("Natal-K.Dat"), std::string(39, 'r'));
  EXPECT_EQ(dir.ReadFile("Natal-K.Cfg"), "new\r\n");
}

TEST(KeepClearOfStandardIo, KeepClearOfStandardIoMovesOnlyLowDescriptors) {
  const int high = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // open takes the lowest free number, so this holds while the test's own descriptors 0 to 2 are
  // open.
  ASSERT_GT(high, 2);
  EXPECT_EQ(KeepClearOfStandardIo(high), high);
  close(high);
  // A failed open's -1 passes through unchanged, although it is below 3.
  EXPECT_EQ(KeepClearOfStandardIo(-1), -1);
}

}  // namespace
}  // namespace natal
