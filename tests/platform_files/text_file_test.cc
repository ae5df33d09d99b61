#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lock_wait.h"
#include "platform/program_exit.h"
#include "tests/support/exit_code_of.h"
#include "tests/support/fakes.h"
#include "tests/support/size_limited_child.h"

namespace natal {
namespace {

using testing::ScopedTempDir;

template <typename F>
int ErrorOf(F call) {
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.number();
  }
  return 0;
}

std::vector<std::string> ReadLines(TextReader& reader, std::size_t count, std::size_t limit) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(reader.ReadLine(limit));
  return lines;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TextReader, LineRules) {
  struct Case {
    std::string bytes;
    std::size_t limit;
    std::vector<std::string> expected;
  };
  const std::string block(8191, 'x');  // puts a line end on a read boundary
  const Case cases[] = {
      {"a\r\nb\r\n", 255, {"a", "b", "", ""}},
      {"a\rb\nc", 255, {"a", "b", "c", ""}},
      {"a\n\nb", 255, {"a", "", "b"}},
      {"a\r\r\nb", 255, {"a", "", "b"}},
      {"a\n\rb", 255, {"a", "", "b"}},
      {"a\x1A"
       "b\r\nc",
       255,
       {"a", "", ""}},
      {"a\r\n\x1A\r\nb", 255, {"a", "", ""}},
      {"abcdefghij\r\nk", 4, {"abcd", "k", ""}},
      {"abcdefghij\rk", 4, {"abcd", "k"}},
      {"abc\r\n", 0, {"", "", ""}},
      {"", 255, {"", ""}},
      {block + "\r\ny", 9000, {block, "y", ""}},
      {block + "\ry", 9000, {block, "y", ""}},
      {block + "x\r\ny", 9000, {block + "x", "y", ""}},
      {std::string("a\0b\r\n", 5), 255, {std::string("a\0b", 3), ""}},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    dir.WriteFile("DORINFO1.DEF", c.bytes);
    TextReader reader;
    reader.Open("dorinfo1.def");
    EXPECT_EQ(ReadLines(reader, c.expected.size(), c.limit), c.expected)
        << "input of " << c.bytes.size() << " bytes: " << c.bytes.substr(0, 20);
  }
}

TEST(TextReader, RewindStartsAgain) {
  ScopedTempDir dir;
  dir.WriteFile("Natal-K.Cfg", "C:\\QBBS\\\r\nA1\r\n");
  TextReader reader;
  reader.Open("NATAL-K.CFG");
  EXPECT_EQ(ReadLines(reader, 2, 255), (std::vector<std::string>{"C:\\QBBS\\", "A1"}));
  reader.Rewind();
  EXPECT_EQ(reader.ReadLine(3), "C:\\");
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
}

// The reader's buffer is sized to the file as the open saw it; what the
// file holds by the time it is read is read all the same, a file grown to
// many blocks included, and a file cut short ends where it now ends.
TEST(TextReader, ReadsTheFileAsItIsWhenReadNotAsItWasWhenOpened) {
  ScopedTempDir dir;
  dir.WriteFile("Drop.Txt", "one\r\n");
  std::string grown;
  for (int n = 0; n < 3000; ++n) grown += "line " + std::to_string(n) + "\r\n";
  struct Case {
    std::string later;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\n", {"one", "two", ""}},
      {grown, {"line 0", "line 1", "line 2"}},
      {"o", {"o", "", ""}},
  };
  for (const Case& c : cases) {
    dir.WriteFile("Drop.Txt", "one\r\n");
    TextReader reader;
    reader.Open("Drop.Txt");
    dir.WriteFile("Drop.Txt", c.later);
    EXPECT_EQ(ReadLines(reader, 3, 255), c.lines) << c.later.size();
    if (c.later.size() == grown.size()) {
      std::string last;
      while (std::optional<std::string> line = reader.NextLine(255)) last = *line;
      EXPECT_EQ(last, "line 2999");
    }
  }
}

TEST(TextReader, OpenErrors) {
  ScopedTempDir dir;
  dir.WriteFile("Sub/x", "");
  TextReader reader;
  EXPECT_EQ(reader.TryOpen("Missing.Txt"), dos_error::kFileNotFound);
  EXPECT_EQ(reader.TryOpen("NoDir\\Missing.Txt"), dos_error::kPathNotFound);
  EXPECT_EQ(reader.TryOpen("SUB"), dos_error::kAccessDenied);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(ErrorOf([&] { reader.Open("Missing.Txt"); }), dos_error::kFileNotFound);
}

// A FIFO, a socket or a device where a file belongs is error 5 at once for
// every kind of open: none of them may wait for a peer that never comes.
TEST(TextFiles, OnlyARegularFileOpensAndNothingBlocks) {
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo("Fifo", 0666), 0);
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", "Socket");
  ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const std::string name : {"Fifo", "SOCKET", "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(name);
    TextReader reader;
    EXPECT_EQ(reader.TryOpen(name), dos_error::kAccessDenied);
    EXPECT_EQ(ErrorOf([&] { AppendTextLine(name, "x"); }), dos_error::kAccessDenied);
  }
  // A FIFO with a reader opens for writing, and is still refused.
  const int reader_end = open("Fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader_end, 0);
  EXPECT_EQ(ErrorOf([] { AppendTextLine("FIFO", "x"); }), dos_error::kAccessDenied);
  char byte;
  EXPECT_EQ(read(reader_end, &byte, 1), 0);  // nothing was written into it
  close(reader_end);
  // A Save does not rename a file over the FIFO.
  EXPECT_EQ(ErrorOf([] { ReplaceTextFile("fifo", {"x"}); }), dos_error::kAccessDenied);
  struct stat st;
  ASSERT_EQ(lstat("Fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  close(socket_fd);
}

TEST(AppendTextLine, AppendsWithCrLfAndNeverCreates) {
  ScopedTempDir dir;
  dir.WriteFile("System.Log", "old\r\n");
  AppendTextLine("SYSTEM.LOG", "new line");
  EXPECT_EQ(dir.ReadFile("System.Log"), "old\r\nnew line\r\n");
  EXPECT_EQ(ErrorOf([] { AppendTextLine("Other.Log", "x"); }), dos_error::kFileNotFound);
  EXPECT_FALSE(dir.Exists("Other.Log"));
  EXPECT_EQ(ErrorOf([] { AppendTextLine("NoDir\\System.Log", "x"); }), dos_error::kPathNotFound);
  // A device is no log file (a full disk is tried on a small tmpfs, end to end).
  EXPECT_EQ(ErrorOf([] { AppendTextLine("/dev/full", "x"); }), dos_error::kAccessDenied);
}

// A log whose end mark is Ctrl-Z gets the line where the mark was, as DOS
// appended, so readers that stop at Ctrl-Z see it. A Ctrl-Z inside the file
// is left alone.
TEST(AppendTextLine, TheLineGoesWhereATrailingCtrlZWas) {
  ScopedTempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"old\r\n\x1a", "old\r\nnew\r\n"},
      {"old\r\n\x1a\x1a\x1a", "old\r\nnew\r\n"},
      {"old\r\n" + std::string(512, '\x1a'), "old\r\nnew\r\n"},
      {"old\r\n" + std::string(1500, '\x1a'), "old\r\nnew\r\n"},
      {std::string(1024, '\x1a'), "new\r\n"},
      {"\x1a", "new\r\n"},
      {std::string(200, 'x') + "\r\n\x1a", std::string(200, 'x') + "\r\nnew\r\n"},
      {"a\x1a b\r\n", "a\x1a b\r\nnew\r\n"},
      {"", "new\r\n"},
  };
  for (const auto& [before, after] : cases) {
    dir.WriteFile("System.Log", before);
    AppendTextLine("System.Log", "new");
    EXPECT_EQ(dir.ReadFile("System.Log"), after) << before;
  }
}

// A disk that fills up in the middle of a line: 101, and the log ends in
// whole lines as before, so the next node's line does not glue onto a torn
// one.
TEST(AppendTextLine, ALineCutShortIsCutBackOff) {
  ScopedTempDir dir;
  for (const std::string before : {"old\r\n", "old\r\n\x1a"}) {
    dir.WriteFile("System.Log", before);
    const int code = testing::RunWithFileSizeLimit(8, [] {
      return ErrorOf([] { AppendTextLine("System.Log", "23-Dec-26 20:40  > Mary Doe login"); });
    });
    EXPECT_EQ(code, dos_error::kShortWrite);
    EXPECT_EQ(dir.ReadFile("System.Log"), "old\r\n");
  }
}

// A lock on the log held by another process is waited for in watched
// steps; the watch may end the wait, and then nothing is written.
TEST(AppendTextLine, ALockHeldElsewhereIsWaitedForUnderTheWatch) {
  ScopedTempDir dir;
  dir.WriteFile("System.Log", "old\r\n");
  const int other = open("System.Log", O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
  int checks = 0;
  const LockWaitWatch watch{.wait = [](int) {},
                            .check =
                                [&] {
                                  if (++checks == 5) throw ProgramExit{1};
                                }};
  EXPECT_EQ(testing::ExitCodeOf([&] { AppendTextLine("System.Log", "new", watch); }), 1);
  EXPECT_EQ(checks, 5);
  EXPECT_EQ(dir.ReadFile("System.Log"), "old\r\n");
  close(other);
  AppendTextLine("System.Log", "new");
  EXPECT_EQ(dir.ReadFile("System.Log"), "old\r\nnew\r\n");
}

// Several nodes logging at once: every line arrives whole.
TEST(AppendTextLine, LinesOfSeveralWritersNeverMix) {
  ScopedTempDir dir;
  dir.WriteFile("System.Log", "");
  constexpr int kWriters = 4, kLines = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string line(100, static_cast<char>('a' + w));
      for (int i = 0; i < kLines; ++i) AppendTextLine("System.Log", line);
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream log(dir.ReadFile("System.Log"));
  std::string line;
  int count = 0;
  while (std::getline(log, line)) {
    ASSERT_EQ(line.size(), 101u);
    EXPECT_EQ(line.back(), '\r');
    EXPECT_EQ(line.find_first_not_of(line[0]), 100u) << "mixed line " << count;
    ++count;
  }
  EXPECT_EQ(count, kWriters * kLines);
}

TEST(ReplaceTextFile, ReplacesAndKeepsTheNameOnDisk) {
  ScopedTempDir dir;
  dir.WriteFile("natal-k.cfg", "old contents that are longer\r\n");
  ReplaceTextFile("Natal-K.Cfg", {"C:\\QBBS\\", "A1", "", ""});
  EXPECT_EQ(dir.ReadFile("natal-k.cfg"), "C:\\QBBS\\\r\nA1\r\n\r\n\r\n");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"natal-k.cfg"});
}

// A pid that no process has (a child that has ended and been reaped).
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A Save killed before its rename left its new file under a temporary name:
// the next Save removes those whose writer is gone, and nothing else.
TEST(ReplaceTextFile, RemovesTheNewFilesOfKilledSaves) {
  ScopedTempDir dir;
  const std::string gone = std::to_string(GonePid());
  const std::string live = std::to_string(getppid());
  for (const std::string& name :
       {"Natal-K.Cfg.new-" + gone + "-3", "Natal-K.Cfg.new-" + live + "-1",
        "Natal-K.Cfg.new-" + gone, "Natal-K.Cfg.new-" + gone + "-x",
        "Other.Cfg.new-" + gone + "-1"}) {
    dir.WriteFile(name, "half");
  }
  ReplaceTextFile("Natal-K.Cfg", {"x"});
  std::vector<std::string> expected = {
      "Natal-K.Cfg", "Natal-K.Cfg.new-" + gone, "Natal-K.Cfg.new-" + gone + "-x",
      "Natal-K.Cfg.new-" + live + "-1", "Other.Cfg.new-" + gone + "-1"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(dir.path()), expected);
  EXPECT_EQ(dir.ReadFile("Natal-K.Cfg"), "x\r\n");
}

TEST(ReplaceTextFile, CreatesWithTheGivenSpelling) {
  ScopedTempDir dir;
  ReplaceTextFile("Natal-K.Cfg", {"x"});
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Natal-K.Cfg"});
  EXPECT_EQ(dir.ReadFile("Natal-K.Cfg"), "x\r\n");
}

TEST(ReplaceTextFile, FailureLeavesNoTrace) {
  ScopedTempDir dir;
  dir.WriteFile("Natal-K.Cfg/inside", "keep");
  EXPECT_EQ(ErrorOf([] { ReplaceTextFile("natal-k.cfg", {"x"}); }), dos_error::kAccessDenied);
  EXPECT_EQ(dir.ReadFile("Natal-K.Cfg/inside"), "keep");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Natal-K.Cfg"});
  EXPECT_EQ(ErrorOf([] { ReplaceTextFile("NoDir\\Natal-K.Cfg", {"x"}); }),
            dos_error::kPathNotFound);
}

// When the new file cannot be made, the old one stays as it was. Root may
// write anywhere, so the replace runs as nobody when the test runs as root.
TEST(ReplaceTextFile, KeepsTheOldFileWhenTheNewOneCannotBeMade) {
  ScopedTempDir dir;
  dir.WriteFile("Locked/Natal-K.Cfg", "old\r\n");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir.path() + "/Locked").c_str(), 0555), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    _exit(ErrorOf([] { ReplaceTextFile("Locked\\Natal-K.Cfg", {"new"}); }));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), dos_error::kAccessDenied);
  EXPECT_EQ(dir.ReadFile("Locked/Natal-K.Cfg"), "old\r\n");
  EXPECT_EQ(Entries(dir.path() + "/Locked"), std::vector<std::string>{"Natal-K.Cfg"});
}

// A file this user may write in a directory that takes no new file from it
// is rewritten in place: the same inode, the new text, nothing beside it.
TEST(ReplaceTextFile, RewritesInPlaceWhereTheDirectoryTakesNoNewFile) {
  ScopedTempDir dir;
  dir.WriteFile("Locked/Natal-K.Cfg", std::string(100, 'o'));
  const std::string config = dir.path() + "/Locked/Natal-K.Cfg";
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(config.c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir.path() + "/Locked").c_str(), 0555), 0);
  struct stat before;
  ASSERT_EQ(stat(config.c_str(), &before), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    _exit(ErrorOf([] { ReplaceTextFile("locked\\natal-k.cfg", {"new", ""}); }));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.ReadFile("Locked/Natal-K.Cfg"), "new\r\n\r\n");
  struct stat after;
  ASSERT_EQ(stat(config.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(Entries(dir.path() + "/Locked"), std::vector<std::string>{"Natal-K.Cfg"});
  ASSERT_EQ(chmod((dir.path() + "/Locked").c_str(), 0755), 0);
}

// What the sysop set up around the configuration survives a Save: its
// permissions, a symbolic link (also one whose file is not there yet), and a
// read-only file, which is refused as DOS refuses to create over one.
TEST(ReplaceTextFile, KeepsPermissionsAndLinksAndRefusesReadOnly) {
  ScopedTempDir dir;
  dir.WriteFile("real/Natal-K.Cfg", "old\r\n");
  ASSERT_EQ(chmod("real/Natal-K.Cfg", 0640), 0);
  ASSERT_EQ(symlink("real/Natal-K.Cfg", "Natal-K.Cfg"), 0);
  ReplaceTextFile("Natal-K.Cfg", {"new"});
  struct stat st;
  ASSERT_EQ(lstat("Natal-K.Cfg", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.ReadFile("real/Natal-K.Cfg"), "new\r\n");
  ASSERT_EQ(stat("real/Natal-K.Cfg", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(symlink("real/Other.Cfg", "Other.Cfg"), 0);  // names no file yet
  ReplaceTextFile("Other.Cfg", {"made"});
  ASSERT_EQ(lstat("Other.Cfg", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.ReadFile("real/Other.Cfg"), "made\r\n");

  dir.WriteFile("ReadOnly.Cfg", "keep\r\n");
  ASSERT_EQ(chmod("ReadOnly.Cfg", 0444), 0);
  EXPECT_EQ(ErrorOf([] { ReplaceTextFile("readonly.cfg", {"x"}); }), dos_error::kAccessDenied);
  EXPECT_EQ(dir.ReadFile("ReadOnly.Cfg"), "keep\r\n");
}

}  // namespace
}  // namespace natal
