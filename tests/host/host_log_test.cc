// What the sysop reads in natal-host's log: every line stamped with its
// local time unless standard error is the journal, and lines that name the
// caller's address.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fakes.h"
#include "tests/support/host_process.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kFakeTimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// What the child `pid` writes into the pipe whose read end is `fd` until
// it closes it (or is silent for 5 s), `fd` closed; the child's wait status
// in `status`.
std::string ChildOutput(pid_t pid, int fd, int& status) {
  std::string text;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 5000) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  waitpid(pid, &status, 0);
  return text;
}

// Runs natal-host on a board that is not there (one log line, then exit 2)
// with its standard error a pipe; `journal` as JOURNAL_STREAM, where "pipe"
// stands for that pipe's own device and inode. Returns what it wrote.
std::string LogOfAFailedStart(const std::string& journal) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return "no pipe";
  struct stat st {};
  fstat(pipe_fds[1], &st);
  std::string stream =
      journal == "pipe" ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) : journal;
  std::string program = BuiltProgram("natal-host");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 2);
    // Standard time an hour east of UTC all year, wherever the test runs.
    setenv("TZ", "CET-1", 1);
    if (stream.empty()) {
      unsetenv("JOURNAL_STREAM");
    } else {
      setenv("JOURNAL_STREAM", stream.c_str(), 1);
    }
    execl(program.c_str(), program.c_str(), "--board", "/nonexistent/board", nullptr);
    _exit(127);
  }
  close(pipe_fds[1]);
  int status = 0;
  return ChildOutput(pid, pipe_fds[0], status);
}

TEST(HostLog, EachLineStampedUnlessTheJournal) {
  const std::string line = "natal-host: board directory /nonexistent/board does not exist\n";
  struct Case {
    const char* what;
    std::string journal;
    bool stamped;
  } cases[] = {
      {"no journal", "", true},
      {"standard error is the journal", "pipe", false},
      {"a journal elsewhere (standard error redirected since)", "1:2", true},
      {"a variable that names no stream", "journal", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::time_t before = std::time(nullptr);
    const std::string log = LogOfAFailedStart(c.journal);
    if (!c.stamped) {
      EXPECT_EQ(log, line);
      continue;
    }
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(log, m, std::regex(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\+01:00 ([^]*))")))
        << log;
    EXPECT_EQ(m[2], line);
    std::tm stamp{};
    ASSERT_NE(strptime(m[1].str().c_str(), "%Y-%m-%dT%H:%M:%S", &stamp), nullptr);
    const std::time_t at = timegm(&stamp) - 3600;  // the stamp's UTC
    EXPECT_GE(at, before);
    EXPECT_LE(at, std::time(nullptr));
  }
}

// Runs `program` with `args` (as the user nobody when we are root), its
// standard error a pipe; what it wrote, and its exit status in `status`.
std::string StandardErrorOf(const std::string& program, const std::vector<std::string>& args,
                            int& status) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return "no pipe";
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 2);
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(126);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  return ChildOutput(pid, pipe_fds[0], status);
}

// A board file the host's user may not write: the one line names the file
// with its folder, the user the host runs as and the change that mends it.
TEST(HostLog, BoardFileThisUserMayNotWriteSaysWhatToChange) {
  ScopedTempDir dir;
  // The host runs as another user when we are root: it must reach the
  // board, and its own copy of the program, whatever our checkout is.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  const std::string program = dir.path() + "/natal-host";
  std::filesystem::copy_file(BuiltProgram("natal-host"), program);
  const std::string users = board + "/qbbs/USERS.BBS";
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(users.c_str(), root ? 0644 : 0444), 0);
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  const std::string name = root ? "nobody" : me->pw_name;
  const std::string line = users + " cannot be written by user " + name + ": chown " + name + " " +
                           users + ", or give that user write access to it";
  int status = 0;
  const std::string log = StandardErrorOf(
      program, {"--board", board, "--door", "/bin/true", "--listen", "127.0.0.1:0"}, status);
  EXPECT_NE(log.find("natal-host: " + line + "\n"), std::string::npos) << log;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

// A caller who never answers is let go after 3 minutes, here a few seconds
// of a clock that libfaketime runs sixty times as fast; the line names the
// address, like every line about a call.
TEST(HostLog, NoAnswerNamesTheAddress) {
  if (access(kFakeTimeLibrary, R_OK) != 0) {
    GTEST_SKIP() << kFakeTimeLibrary << " is missing (tools/install-deps.sh installs libfaketime)";
  }
  ScopedTempDir dir;
  WriteHostBoard(dir.path() + "/board");
  const char* asan = std::getenv("ASAN_OPTIONS");
  HostProcess host(
      dir.path() + "/board", {},
      {"LD_PRELOAD=" + std::string(kFakeTimeLibrary), "FAKETIME=+0 x60",
       // A sanitizer build wants its runtime first.
       "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"});
  ASSERT_NE(host.port(), 0);
  const int caller = Connect(host.port());
  ASSERT_GE(caller, 0);
  EXPECT_TRUE(host.WaitForLog("node 1: 127.0.0.1: no answer at the login, line freed", 20s));
  close(caller);
}

}  // namespace
}  // namespace natal::testing
