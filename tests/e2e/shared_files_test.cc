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

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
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

// A 64 KiB tmpfs mounted over a directory of the board for one test (root
// only), taken away again at the end.
class SmallDisk {
 public:
  explicit SmallDisk(std::string dir) : dir_(std::move(dir)) {
    if (geteuid() != 0) {
      why_not_ = "mounting a small tmpfs needs root";
      return;
    }
    if (mount("natal-small-disk", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

  // Takes every free page, so a file can still grow within its last page
  // and no further.
  void Fill() const {
    const int fd = open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  void Free() const { fs::remove(dir_ + "/filler"); }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_not_;
};

// Whole log lines of 10 bytes up to 4090: 6 bytes of room in the last page.
std::string LogNearlyAPage() {
  std::string log;
  for (int i = 0; i < 409; ++i) log += "line " + std::to_string(100 + i) + "\r\n";
  return log;
}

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

// Every directory and file of the board open to every user, for a door
// run as nobody.
void OpenToEveryone(const std::string& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    fs::permissions(entry.path(), entry.is_directory()
                                      ? fs::perms::all
                                      : fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
  }
}

// SYSTEM.LOG on a disk that fills up in the middle of the door's line: the
// run ends with 101 and its line, the log ends in whole lines as before,
// and the next line (once there is room) starts on a line of its own. So
// also with a log that the door may write but not read (run as nobody:
// root reads whatever the mode), where it cannot look at what reached the
// file and cuts back by the length of its own part of the line.
TEST_F(SharedFilesTest, AFullDiskTearsNoLogLine) {
  for (const bool write_only : {false, true}) {
    SCOPED_TRACE(write_only ? "write-only log" : "readable log");
    SmallDisk disk(board_.root() + "/qbbs");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    board_.WriteHostFiles();
    board_.WriteDropFile(DropFile{});
    const std::string before = LogNearlyAPage();
    board_.WriteQbbsFile("SYSTEM.LOG", before);
    DoorOptions options = Options();
    if (write_only) {
      OpenToEveryone(board_.root());
      fs::permissions(board_.qbbs_dir() + "SYSTEM.LOG",
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
      options.as_nobody = true;
    }
    disk.Fill();
    {
      DoorProcess door(board_, options);
      if (!door.skip_reason().empty()) GTEST_SKIP() << door.skip_reason();
      EXPECT_EQ(door.WaitForExit(10s), 101);
      const std::string local = door.LocalOutput();
      EXPECT_NE(local.find("Runtime error 101: "), std::string::npos) << local;
      EXPECT_NE(local.find("SYSTEM.LOG"), std::string::npos) << local;
    }
    const std::string torn = board_.ReadQbbsFile("SYSTEM.LOG");
    EXPECT_EQ(torn.size(), before.size()) << torn.substr(before.size() - 10);
    EXPECT_TRUE(torn == before);

    disk.Free();
    DoorProcess door(board_, options);
    ASSERT_TRUE(door.WaitForCaller("Do you like to reveal your Birth Date ?", 10s));
    door.HangUp();
    EXPECT_EQ(door.WaitForExit(10s), 1);
    const std::string log = board_.ReadQbbsFile("SYSTEM.LOG");
    ASSERT_GT(log.size(), before.size() + 15) << log;
    EXPECT_EQ(log.substr(0, before.size()), before);
    EXPECT_EQ(log.substr(before.size() + 15), "  > Ann Lee new user to Wickwell v4.35\r\n");
  }
}

// Natal-K.Dat on a disk with one byte of room: the caller's record does
// not fit, the run ends with 101, and the file keeps its whole records with
// no stray byte behind them.
TEST_F(SharedFilesTest, AFullDiskTearsNoBirthdayRecord) {
  SmallDisk disk(board_.root() + "/door");
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  board_.WriteConfig("Q:\\");
  std::string data;
  for (int i = 0; i < 105; ++i) data += RecordBytes("User " + std::to_string(i), 1, 2, 70);
  ASSERT_EQ(data.size(), 4095u);
  board_.WriteDoorFile("Natal-K.Dat", data);
  disk.Fill();
  DoorProcess door(board_, Options());
  ASSERT_TRUE(door.WaitForCaller("Do you like to reveal your Birth Date ?", 10s));
  door.CallerTypes("n");  // declined: the not-revealed record is appended
  EXPECT_EQ(door.WaitForExit(10s), 101);
  const std::string local = door.LocalOutput();
  EXPECT_NE(local.find("Runtime error 101: "), std::string::npos) << local;
  const std::string after = board_.ReadDoorFile("Natal-K.Dat");
  EXPECT_EQ(after.size(), data.size());
  EXPECT_TRUE(after == data);
}

// A log that ends in a run of Ctrl-Z end marks, one or thousands: the
// door's line goes where the first mark of the run was, so readers that
// stop at Ctrl-Z (the door's own included) see it.
TEST_F(SharedFilesTest, ALogEndingInCtrlZGetsTheLineWhereTheMarksWere) {
  const struct {
    std::string kept;
    std::size_t marks;
  } cases[] = {{"old line\r\n", 1}, {"old line\r\n", 129}, {"old line\r\n", 5000}, {"", 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kept.size()) + " bytes, " + std::to_string(c.marks) + " marks");
    board_.WriteQbbsFile("SYSTEM.LOG", c.kept + std::string(c.marks, '\x1a'));
    DoorProcess door(board_, Options());
    ASSERT_TRUE(door.WaitForCaller("Do you like to reveal your Birth Date ?", 10s));
    door.HangUp();
    EXPECT_EQ(door.WaitForExit(10s), 1);
    const std::string log = board_.ReadQbbsFile("SYSTEM.LOG");
    const std::string line = "  > Ann Lee new user to Wickwell v4.35\r\n";
    // Sizes first: a mark left behind shows as a count, not as a page of them.
    ASSERT_EQ(log.size(), c.kept.size() + 15 + line.size());
    EXPECT_EQ(log.substr(0, c.kept.size()), c.kept);
    EXPECT_EQ(log.substr(c.kept.size() + 15), line);
  }
}

// A /C Save while a caller looks at the birthdays: the login line after the
// pause goes to the QuickBBS directory the new file's line 1 names, read
// from disk then, not to the one the run read at its start.
TEST_F(SharedFilesTest, ALineOneSavedDuringThePauseTakesTheLoginLine) {
  board_.WriteBirthdayFileWith("Ann Lee");
  const std::string moved = board_.root() + "/moved";
  fs::create_directory(moved);
  std::ofstream(moved + "/SYSTEM.LOG").close();
  DoorOptions options = Options();
  options.env.push_back("NATAL_DRIVE_R=" + moved);
  DoorProcess door(board_, options);
  ASSERT_TRUE(door.WaitForCaller("Please don't move", 10s));
  DoorOptions save = SaveOptions();
  save.standard_input = "1R:\\\rS";
  save.env = options.env;
  DoorProcess saving(board_, save);
  EXPECT_EQ(saving.WaitForExit(10s), 0) << saving.LocalOutput();
  EXPECT_EQ(door.WaitForExit(20s), 0) << door.LocalOutput();
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
  std::ifstream file(moved + "/SYSTEM.LOG", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The Save's own line, then the login.
  EXPECT_TRUE(log.ends_with("  > Ann Lee login Wickwell v4.35\r\n")) << log;
}

// The door directory's entries that are a Save's temporary files.
std::vector<std::string> SaveLeftovers(const DoorBoard& board) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(board.door_dir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Natal-K.Cfg.new-")) found.push_back(name);
  }
  return found;
}

// /C Saves killed at any moment leave Natal-K.Cfg whole, old or new; the
// next Save leaves no temporary file behind, also none of a killed Save
// from before (whose writer is gone).
TEST_F(SharedFilesTest, AKilledSaveLeavesNothingBehind) {
  const std::string old_config = board_.ReadDoorFile("Natal-K.Cfg");
  const std::string new_config = "Q:\\\r\n\r\n\r\n\r\n";
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  board_.WriteDoorFile("Natal-K.Cfg.new-" + std::to_string(gone) + "-0", "Q:\\\r\nA1");

  for (int i = 0; i < 30; ++i) {
    DoorProcess door(board_, SaveOptions());
    std::this_thread::sleep_for(std::chrono::microseconds(1000 * (i % 15)));
    kill(door.pid(), SIGKILL);
    door.WaitForExit(10s);
    const std::string config = board_.ReadDoorFile("Natal-K.Cfg");
    ASSERT_TRUE(config == old_config || config == new_config) << i << ": " << config;
  }
  DoorProcess door(board_, SaveOptions());
  EXPECT_EQ(door.WaitForExit(10s), 0) << door.LocalOutput();
  EXPECT_EQ(board_.ReadDoorFile("Natal-K.Cfg"), new_config);
  EXPECT_EQ(SaveLeftovers(board_), std::vector<std::string>{});
}

}  // namespace
}  // namespace natal::testing
