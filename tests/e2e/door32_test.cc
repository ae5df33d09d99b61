// The built Natal-K as today's Linux BBS hosts run it: the drop file named
// with -D (DOOR32.SYS, or a DORINFO file of another node), the caller on a
// descriptor the DOOR32.SYS names or on standard I/O, and no QuickBBS file
// needed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/birthday_bytes.h"
#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the door on a drop file written to a node folder and judges it from outside, by its exit
// code, the text it sent and the files it left. WriteNodeFile gives the path, SocketHandle turns
// it into options, and a DoorProcess made from the board and those options is the run, so the
// config, birthday file and drop file have to be written first. A served caller means exit code 0
// and a login line at the end of the log, which is SYSTEM.LOG where the QuickBBS files exist and
// Natal-K.Log where they don't. A refused drop file means exit code 5 and one line of text.
constexpr char kUnknownKind[] =
    " is neither DOOR32.SYS, DOOR.SYS, CHAIN.TXT, BBSDEV.DRP nor DORINFO by its lines: name it "
    "DOOR32.SYS, DOOR.SYS, CHAIN.TXT, BBSDEV.DRP or DORINFOn.DEF";
// The descriptor a DOOR32 host leaves the caller's socket on.
constexpr int kHandle = 3;

// GoogleTest makes a new fixture for each test, so every test starts with its own board_. Files
// written through it carry over between runs only inside one test.
class Door32Run : public ::testing::Test {
 protected:
  // The host's node folder, outside the door and QuickBBS directories.
  std::string WriteNodeFile(const std::string& name, const std::string& text) {
    // The folder sits directly under the board's root, so nothing written here can count against
    // QbbsDirectoryEmpty. Repeated calls are fine, as create_directories accepts a folder that
    // exists.
    const std::string dir = board_.root() + "/node1/";
    fs::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a door can open it.
    std::ofstream(dir + name, std::ios::binary) << text;
    return dir + name;
  }
  // Tests may change the result before the run: args[0] is the flag and args[1] the path.
  DoorOptions SocketHandle(const std::string& drop_path) {
    DoorOptions options;
    options.args = {"-D", drop_path};
    options.line_mode = "";  // the DOOR32.SYS names the descriptor
    options.line_fd = kHandle;
    return options;
  }
  // Answers the birth date dialogue with 21/12/65.
  static void Enrol(DoorProcess& door) {
    // Each key waits for its prompt. A failed ASSERT leaves only Enrol, not the calling test,
    // which then goes on to its own checks.
    ASSERT_TRUE(door.WaitForCaller("] : ", 10s)) << door.CallerReceived();
    door.CallerTypes("y");
    ASSERT_TRUE(door.WaitForCaller("] : [", 10s));
    // Day, month and year are typed as six digits with no separators: 21, 12, 65, the same numbers
    // the test then expects in the record.
    door.CallerTypes("211265");
    ASSERT_TRUE(door.WaitForCaller("correctly ? [", 10s));
    door.CallerTypes("y");
  }
  // Shows that the door created nothing there, neither a log nor any other file. The directory
  // itself must exist, since is_empty throws on a missing path.
  bool QbbsDirectoryEmpty() const { return fs::is_empty(board_.qbbs_dir()); }
  DoorBoard board_;
};

// The only test here that starts without a birthday file, so the door has to ask for the date and
// Natal-K.Dat must come out holding exactly one record.
TEST_F(Door32Run, SocketHandleWithNoQuickBbsFileEnrolsAndLogsToTheDoorsLog) {
  board_.WriteConfig();  // an empty QuickBBS directory
  const std::string drop = WriteNodeFile("DOOR32.SYS", Door32Text(Door32Sys{}));
  DoorProcess door(board_, SocketHandle(drop));
  Enrol(door);
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  const std::string received = door.CallerReceived();
  EXPECT_NE(received.find("Welcome to"), std::string::npos) << received;
  EXPECT_NE(received.find(kGoodbye), std::string::npos) << received;
  EXPECT_EQ(board_.ReadDoorFile("Natal-K.Dat"), RecordBytes("Ann Lee", 21, 12, 65));
  const std::string log = board_.ReadDoorFile("Natal-K.Log");
  EXPECT_NE(log.find("  > Ann Lee new user to Wickwell v4.35\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  > Ann Lee login Wickwell v4.35\r\n"), std::string::npos) << log;
  // The exact size rules out any further log line. Each entry has 15 bytes in front of the text
  // shown, so the sum is 2 * 15 + 40 + 34 = 104 bytes.
  EXPECT_EQ(log.size(), 2 * 15 + std::string("  > Ann Lee new user to Wickwell v4.35\r\n").size() +
                            std::string("  > Ann Lee login Wickwell v4.35\r\n").size())
      << log;
  EXPECT_TRUE(QbbsDirectoryEmpty());
  EXPECT_EQ(door.LocalOutput().find("Error occured"), std::string::npos);
}

TEST_F(Door32Run, MissingQuickBbsDirectoryHoldsNoFiles) {
  board_.WriteConfig("Q:\\");  // drive Q: mapped nowhere
  board_.WriteBirthdayFileWith("Ann Lee");
  // An earlier line in the log shows whether the door appends: it must still stand at the start
  // when the login line is at the end.
  board_.WriteDoorFile("Natal-K.Log", "earlier line\r\n");
  const std::string drop = WriteNodeFile("door32.sys", Door32Text(Door32Sys{.comm_type = 1}));
  DoorProcess door(board_, SocketHandle(drop));
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  EXPECT_NE(door.CallerReceived().find(kGoodbye), std::string::npos);
  const std::string log = board_.ReadDoorFile("Natal-K.Log");
  EXPECT_TRUE(log.starts_with("earlier line\r\n")) << log;
  EXPECT_TRUE(log.ends_with("  > Ann Lee login Wickwell v4.35\r\n")) << log;
}

// The counterpart of the two tests above: with the host files present the login goes to
// SYSTEM.LOG, and no Natal-K.Log may appear.
TEST_F(Door32Run, QuickBbsFilesAreUsedWhereTheyExist) {
  board_.WriteConfig();
  board_.WriteHostFiles("Sysop", 0, {"Sysop"});
  board_.WriteBirthdayFileWith("Ann Lee");
  const std::string drop = WriteNodeFile("DOOR32.SYS", Door32Text(Door32Sys{}));
  DoorProcess door(board_, SocketHandle(drop));
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  const std::string log = board_.ReadQbbsFile("SYSTEM.LOG");
  EXPECT_TRUE(log.ends_with("  > Ann Lee login Wickwell v4.35\r\n")) << log;
  EXPECT_FALSE(fs::exists(board_.door_dir() + "Natal-K.Log"));
}

TEST_F(Door32Run, LfLineEndsAndAnAsciiCallerGetNoEscapeByte) {
  board_.WriteConfig();
  board_.WriteBirthdayFileWith("Ann Lee");
  const std::string drop = WriteNodeFile(
      "DOOR32.SYS", Door32Text(Door32Sys{.comm_type = 1, .emulation = 0, .line_end = "\n"}));
  DoorOptions options = SocketHandle(drop);
  // Swaps in the long spelling of the flag; the path in args[1] stays as it was.
  options.args[0] = "--dropfile";
  DoorProcess door(board_, options);
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  const std::string received = door.CallerReceived();
  EXPECT_NE(received.find("Welcome to"), std::string::npos) << received;
  EXPECT_NE(received.find(kGoodbye), std::string::npos) << received;
  // Emulation 0 in the drop file must keep out every colour sequence, as each would start with
  // this byte.
  EXPECT_EQ(received.find('\x1B'), std::string::npos) << received;
}

// A drop file as hosts write it, however it is named, and where the caller
// is then served.
struct ServedCase {
  const char* what;
  std::string file_name;  // in the host's node folder
  std::string text;
  std::string login_name;      // the caller as the log line names him
  std::string quick_bbs = "";  // line 1 of Natal-K.Cfg; empty: the board's
  // "stdio": NATAL_COM1=stdio, the caller on the pty; "fd": NATAL_COM1=fd:N
  // of the socket; empty: the DOOR32.SYS handle names the socket.
  std::string line = "";
  // Also decides which log is read afterwards: SYSTEM.LOG when true, Natal-K.Log when false.
  bool host_files = false;
};

const std::string kBom = "\xEF\xBB\xBF";
// Twenty nines are more than an unsigned 64-bit number holds (at most 18446744073709551615), so a
// plain conversion would overflow. The security case joins two of these behind a minus sign, 40
// digits in all.
const std::string k20Digits = "99999999999999999999";

// The first cases vary the name and content of the file, the last three vary the line. Names such
// as "drop" and "node1.def" don't tell the format, so the door has to find it from the lines.
std::vector<ServedCase> ServedCases() {
  const std::string door32 = Door32Text(Door32Sys{});
  // Type 0 with handle 0 names no socket for the caller, so the cases using this text set line to
  // say where he is.
  const std::string local = Door32Text(Door32Sys{.comm_type = 0, .handle = 0});
  return {
      {.what = "byte_order_mark",
       .file_name = "DOOR32.SYS",
       .text = kBom + door32,
       .login_name = "Ann Lee"},
      {.what = "blank_name_takes_the_alias",
       .file_name = "DOOR32.SYS",
       .text = Door32Text(Door32Sys{.name = "  "}),
       .login_name = "Annie"},  // names are shown with capitals
      {.what = "numbers_of_any_length_held",
       .file_name = "DOOR32.SYS",
       .text = Door32Text(Door32Sys{.security = "-" + k20Digits + k20Digits, .minutes = k20Digits}),
       .login_name = "Ann Lee"},
      {.what = "name_with_a_node_suffix",
       .file_name = "DOOR32.SYS.node1",
       .text = door32,
       .login_name = "Ann Lee",
       .quick_bbs = "Q:\\"},
      {.what = "cut_path",
       .file_name = "drop",
       .text = kBom + door32,
       .login_name = "Ann Lee",
       .quick_bbs = "Q:\\"},
      {.what = "dorinfo_by_its_lines",
       .file_name = "node1.def",
       .text = DropFileText(DropFile{.line_end = "\n"}),
       .login_name = "Ann Lee",
       .line = "fd",
       .host_files = true},
      {.what = "local_type_on_stdio",
       .file_name = "DOOR32.SYS",
       .text = local,
       .login_name = "Ann Lee",
       .line = "stdio"},
      {.what = "remote_type_on_stdio",
       .file_name = "DOOR32.SYS",
       .text = door32,
       .login_name = "Ann Lee",
       .line = "stdio"},
      {.what = "local_type_on_a_descriptor",
       .file_name = "DOOR32.SYS",
       .text = local,
       .login_name = "Ann Lee",
       .line = "fd"},
  };
}

// The runs wait their pause at the same time.
TEST_F(Door32Run, EachFileIsServedOnTheLineItNamesOrNatalCom1Names) {
  // The reference c points into cases, which therefore has to outlive runs and stay unchanged. The
  // board is on the heap, so its address holds when the vector grows and moves its elements. The
  // door is declared after the board and so is destroyed before it.
  struct Run {
    const ServedCase& c;
    std::unique_ptr<DoorBoard> board = std::make_unique<DoorBoard>();
    std::unique_ptr<DoorProcess> door;
  };
  const std::vector<ServedCase> cases = ServedCases();
  std::vector<Run> runs;
  for (const ServedCase& c : cases) {
    // This reference is good only until the next emplace_back, which may move the elements; it is
    // used only within this pass.
    Run& run = runs.emplace_back(Run{.c = c, .door = nullptr});
    DoorBoard& board = *run.board;
    board.WriteConfig(c.quick_bbs);
    if (c.host_files) board.WriteHostFiles();
    // The caller is on file under the name the door will use, so no birth date dialogue opens that
    // would wait for keys. In the alias case that name is Annie.
    board.WriteBirthdayFileWith(c.login_name);
    const std::string dir = board.root() + "/node1/";
    fs::create_directories(dir);
    std::ofstream(dir + c.file_name, std::ios::binary) << c.text;
    DoorOptions options = SocketHandle(dir + c.file_name);
    if (c.line == "stdio") {
      options.com = 0;
      options.env = {"NATAL_COM1=stdio"};
    } else if (c.line == "fd") {
      // Replaces the choice made by SocketHandle, so that NATAL_COM1 and not the drop file names
      // the socket.
      options.line_mode = "fd";
      options.line_fd = -1;
    }
    run.door = std::make_unique<DoorProcess>(board, options);
  }
  // Waiting starts only after every door has been started, so the total time is near that of the
  // slowest run and not the sum of all.
  for (Run& run : runs) {
    SCOPED_TRACE(run.c.what);
    EXPECT_EQ(run.door->WaitForExit(kRunLimit), 0);
    // On stdio the caller shares the terminal with the local side, so his text is found in the
    // local output.
    const std::string seen =
        run.c.line == "stdio" ? run.door->LocalOutput() : run.door->CallerReceived();
    EXPECT_NE(seen.find("Welcome to"), std::string::npos) << seen;
    EXPECT_NE(seen.find(kGoodbye), std::string::npos) << seen;
    const std::string log = run.c.host_files ? run.board->ReadQbbsFile("SYSTEM.LOG")
                                             : run.board->ReadDoorFile("Natal-K.Log");
    EXPECT_TRUE(log.ends_with("  > " + run.c.login_name + " login Wickwell v4.35\r\n")) << log;
  }
}

TEST_F(Door32Run, MissingOrGarbledFileEndsWithFiveAndOneLine) {
  board_.WriteConfig();
  const std::string garbled = WriteNodeFile("DOOR32.SYS", "2\r\n3\r\nnot the rest\r\n");
  // The node2 folder is never made, so the message is "path not found". The next path lies in
  // node1, which exists, so there it is "file not found".
  const std::string missing = board_.root() + "/node2/DOOR32.SYS";
  const std::string missing_dorinfo = board_.root() + "/node1/DORINFO2.DEF";
  // This name and the next differ from DOOR32.SYS only in case. All three stay separate files only
  // on a case-sensitive file system; elsewhere the later ones would overwrite the first.
  const std::string nameless =
      WriteNodeFile("door32.sys", Door32Text(Door32Sys{.name = "", .alias = " "}));
  const std::string no_minutes =
      WriteNodeFile("Door32.Sys", Door32Text(Door32Sys{.minutes = "lots"}));
  const std::string unknown = WriteNodeFile("drop", "a note\r\nnot a drop file\r\n");
  // Lines 1 and 2 as in DOOR32.SYS, line 4 a port as in DORINFO.
  const std::string both = WriteNodeFile(
      "drop.txt", DropFileText(DropFile{.bbs_name = "1", .sysop_first = "2", .port = "COM1"}));
  struct Case {
    std::string path;
    std::string line;
  };
  for (const Case& c : {
           Case{garbled, "The drop file " + garbled + " has 3 of its 11 lines"},
           Case{missing, "Cannot read the drop file " + missing + ": path not found"},
           Case{missing_dorinfo,
                "Cannot read the drop file " + missing_dorinfo + ": file not found"},
           Case{nameless, "The drop file " + nameless + " has no name on line 6 or 7"},
           Case{no_minutes, "The drop file " + no_minutes + " line 9 is not a valid number"},
           Case{unknown, "The drop file " + unknown + kUnknownKind},
           Case{both, "The drop file " + both + kUnknownKind},
       }) {
    DoorOptions options = SocketHandle(c.path);
    options.piped_stdio = true;  // standard output and error: one pipe
    DoorProcess door(board_, options);
    EXPECT_EQ(door.WaitForExit(10s), 5) << c.path;
    // Compared whole, not searched, so any extra output on either stream fails the test.
    EXPECT_EQ(door.LocalOutput(), c.line + "\r\n");
    EXPECT_EQ(door.CallerReceived(), "");
  }
  for (const std::string flag : {"-D", "--dropfile"}) {
    DoorOptions options = SocketHandle("");
    // Drops the empty path that SocketHandle put in, leaving the flag as the last word on the line
    // with no value after it.
    options.args = {flag};
    options.piped_stdio = true;
    DoorProcess door(board_, options);
    EXPECT_EQ(door.WaitForExit(10s), 5);
    EXPECT_EQ(door.LocalOutput(), flag + " needs the path of the drop file\r\n");
  }
  // All the runs above share this board, so one check at the end shows that none of them created a
  // birthday file or a log.
  EXPECT_FALSE(fs::exists(board_.door_dir() + "Natal-K.Dat"));
  EXPECT_FALSE(fs::exists(board_.door_dir() + "Natal-K.Log"));
}

TEST_F(Door32Run, DashDWithAnotherNodesDorinfoFileIsAQuickBbsRun) {
  board_.WriteConfig();
  board_.WriteHostFiles();
  board_.WriteBirthdayFileWith("Ann Lee");
  // The default DORINFO1.DEF names another caller, so reading it would show.
  board_.WriteDropFile(DropFile{.port = "COM0", .first_name = "NOT", .last_name = "THIS"});
  const std::string drop =
      WriteNodeFile("DORINFO2.DEF", DropFileText(DropFile{.port = "COM1", .line_end = "\n"}));
  // Built without SocketHandle, because a DORINFO file names a port and no descriptor; the line
  // settings stay at their defaults.
  DoorOptions options;
  options.args = {"-D", drop};
  DoorProcess door(board_, options);
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  const std::string received = door.CallerReceived();
  EXPECT_NE(received.find("Welcome to"), std::string::npos) << received;
  EXPECT_NE(received.find("Ann Lee"), std::string::npos) << received;
  const std::string log = board_.ReadQbbsFile("SYSTEM.LOG");
  EXPECT_TRUE(log.ends_with("  > Ann Lee login Wickwell v4.35\r\n")) << log;
  EXPECT_FALSE(fs::exists(board_.door_dir() + "Natal-K.Log"));
}

}  // namespace
}  // namespace natal::testing
