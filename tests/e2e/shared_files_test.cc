// The built Natal-K against the files it shares with QuickBBS and other
// nodes when they are not what they should be: a FIFO where a file belongs,
// a full disk, a log ending in Ctrl-Z, control bytes in a logged name, and a
// Save killed half way.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/birthday_bytes.h"
#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

// A board whose caller, Ann Lee, is a remote caller not yet on file, so the
// run logs "new user" before its first question.
class SharedFilesTest : public ::testing::Test {
 protected:
  SharedFilesTest() {
    board_.WriteConfig("Q:\\");
    board_.WriteHostFiles();
    board_.WriteDropFile(DropFile{});
    board_.WriteBirthdayFileWith("Someone Else");
  }
  DoorOptions Options(std::vector<std::string> args = {}) const {
    DoorOptions options;
    options.args = std::move(args);
    options.env = {"NATAL_DRIVE_Q=" + board_.root() + "/qbbs"};
    // Standard output a pipe: error lines arrive whole, not drawn on a screen.
    options.piped_stdio = true;
    return options;
  }
  // The /C form on standard input: the path typed as Q:\, then Save.
  DoorOptions SaveOptions() const {
    DoorOptions options = Options({"/C"});
    options.com = 0;
    options.standard_input = "1Q:\\\rS";
    return options;
  }
  void MakeFifo(const std::string& host_path) const {
    fs::remove(host_path);
    ASSERT_EQ(mkfifo(host_path.c_str(), 0666), 0) << host_path;
  }
  DoorBoard board_;
};

// Each of the files the door reads or appends to, replaced by a FIFO: the
// door ends at once with error 5 and its one line, never hanging in open().
TEST_F(SharedFilesTest, FifoInPlaceOfAFileIsErrorFiveAtOnce) {
  struct Case {
    std::string where;  // the FIFO, relative to the board
    bool save;          // the /C Save instead of a door run
  };
  const Case cases[] = {
      {"door/Natal-K.Cfg", false},  {"qbbs/DORINFO1.DEF", false}, {"qbbs/SYSINFO.BBS", false},
      {"qbbs/EXITINFO.BBS", false}, {"qbbs/SYSTEM.LOG", false},   {"qbbs/SYSTEM.LOG", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where + (c.save ? " (/C Save)" : ""));
    board_.WriteConfig("Q:\\");
    board_.WriteHostFiles();
    board_.WriteDropFile(DropFile{});
    const std::string fifo = board_.root() + "/" + c.where;
    MakeFifo(fifo);
    DoorProcess door(board_, c.save ? SaveOptions() : Options());
    const auto start = steady_clock::now();
    EXPECT_EQ(door.WaitForExit(10s), 5);
    EXPECT_LT(steady_clock::now() - start, 5s);
    // One line, naming the file (the configuration by its bare name).
    const std::string local = door.LocalOutput();
    const std::string line =
        "Runtime error 005: access denied: " +
        (c.where.starts_with("door/") ? fs::path(fifo).filename().string() : fifo);
    EXPECT_NE(local.find(line), std::string::npos) << local;
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left as the sysop put it
    fs::remove(fifo);
  }
}

// A drop-file name that would retitle the terminal of a sysop who follows
// the log: its control bytes reach SYSTEM.LOG as "?", on one line.
TEST_F(SharedFilesTest, ControlBytesOfANameNeverReachTheLogRaw) {
  board_.WriteDropFile(DropFile{.first_name = "ANN\x1b]0;PWNED\x07", .last_name = "LEE"});
  DoorProcess door(board_, Options());
  ASSERT_TRUE(door.WaitForCaller("Do you like to reveal your Birth Date ?", 10s))
      << door.CallerReceived();
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(10s), 1);
  const std::string log = board_.ReadQbbsFile("SYSTEM.LOG");
  ASSERT_GT(log.size(), 15u) << log;  // the stamp, then the text
  EXPECT_EQ(log.substr(15), "  > Ann?]0;pwned? Lee new user to Wickwell v4.35\r\n");
}

}  // namespace
}  // namespace natal::testing
