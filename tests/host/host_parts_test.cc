// The parts of natal-host that need no network: the login line editor, the
// telnet filter and the board's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fakes.h"
#include "tests/support/host_process.h"
#include "tests/support/qbbs_records.h"
#include "tools/natal_host/board.h"
#include "tools/natal_host/drop_files.h"
#include "tools/natal_host/log.h"
#include "tools/natal_host/login.h"
#include "tools/natal_host/node_files.h"
#include "tools/natal_host/options.h"
#include "tools/natal_host/telnet_link.h"
#include "tools/natal_host/user_file.h"

namespace natal::host {
namespace {

using natal::testing::ScopedTempDir;
using namespace std::string_literals;

TEST(HostLogin, AsksThreeQuestionsWithEchoAndBackspace) {
  LoginDialogue login;
  EXPECT_EQ(login.Start(), "What is your first name? ");
  // An empty first name is asked again; Backspace erases on the screen.
  EXPECT_EQ(login.Feed("\r"), "\r\nWhat is your first name? ");
  EXPECT_EQ(login.Feed("Jox\bhn\r"), "Jox\b \bhn\r\nWhat is your last name? ");
  EXPECT_EQ(login.Feed("\x7f\r"), "\r\nWhere are you calling from? ");
  EXPECT_FALSE(login.done());
  EXPECT_EQ(login.Feed("  Home \x01town \r"),
            "  Home town \r\nDoes your terminal show ANSI colours (Y/n)? ");
  // One key answers; others are not taken. Keys typed in the same burst
  // after the last answer are the door's.
  EXPECT_EQ(login.Feed("xY"),
            "Yes\r\nWhich characters does your terminal show: UTF-8, CP437 or ASCII (u/C/a)? ");
  EXPECT_FALSE(login.done());
  EXPECT_EQ(login.Feed("xuYN"), "UTF-8\r\n");
  ASSERT_TRUE(login.done());
  EXPECT_EQ(login.answers().first_name, "John");
  EXPECT_EQ(login.answers().last_name, "");
  EXPECT_EQ(login.answers().location, "Home town");
  EXPECT_TRUE(login.answers().ansi);
  EXPECT_EQ(login.answers().charset, CallerCharset::kUtf8);
  EXPECT_EQ(login.TakeLeftover(), "YN");
}

TEST(HostLogin, TerminalQuestionDefaultsToColours) {
  struct Case {
    std::string key, echo;
    bool ansi;
  } cases[] = {{"\r", "Yes\r\n", true},
               {"y", "Yes\r\n", true},
               {"n", "No\r\n", false},
               {"N", "No\r\n", false}};
  for (const Case& c : cases) {
    LoginDialogue login;
    login.Start();
    login.Feed("Ann\rLee\rKent\r");
    EXPECT_TRUE(login.Feed(c.key).starts_with(c.echo + "Which characters"));
    EXPECT_EQ(login.answers().ansi, c.ansi);
  }
}

// Enter takes the host's default (its --utf8), shown in capitals; a letter
// picks any of the three.
TEST(HostLogin, CharsetQuestionDefaultsToTheHosts) {
  struct Case {
    CallerCharset offered;
    std::string key, prompt_end, echo;
    CallerCharset charset;
  } cases[] = {
      {CallerCharset::kCp437, "\r", "(u/C/a)? ", "CP437\r\n", CallerCharset::kCp437},
      {CallerCharset::kUtf8, "\r", "(U/c/a)? ", "UTF-8\r\n", CallerCharset::kUtf8},
      {CallerCharset::kUtf8, "c", "(U/c/a)? ", "CP437\r\n", CallerCharset::kCp437},
      {CallerCharset::kUtf8, "A", "(U/c/a)? ", "ASCII\r\n", CallerCharset::kAscii},
      {CallerCharset::kCp437, "U", "(u/C/a)? ", "UTF-8\r\n", CallerCharset::kUtf8},
      {CallerCharset::kCp437, "a", "(u/C/a)? ", "ASCII\r\n", CallerCharset::kAscii},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + c.prompt_end);
    LoginDialogue login(c.offered);
    login.Start();
    login.Feed("Ann\rLee\rKent\r");
    EXPECT_TRUE(login.Feed("n").ends_with(c.prompt_end));
    EXPECT_EQ(login.Feed("x?" + c.key), c.echo);
    ASSERT_TRUE(login.done());
    EXPECT_EQ(login.answers().charset, c.charset);
    EXPECT_FALSE(login.answers().ansi);
  }
}

// A caller who ends a one-key answer with Enter sent with it (CR, CR LF or
// CR NUL on the wire, one CR after the telnet filter; LF or NUL from
// others): that Enter answers nothing, nor reaches the door. Enter in a
// later burst was typed after the question: it answers, as Enter alone.
TEST(HostLogin, EnterSentWithALetterAnswersNothing) {
  struct Case {
    std::vector<std::string> bursts;  // after the location
    bool ansi;
    CallerCharset charset;
    std::string leftover;
  } cases[] = {
      {{"n\ra\r"}, false, CallerCharset::kAscii, ""},
      {{"n\r", "a\r"}, false, CallerCharset::kAscii, ""},
      {{"n\n", "u\0"s}, false, CallerCharset::kUtf8, ""},
      {{"y\rc\rN"}, true, CallerCharset::kCp437, "N"},
      {{"n\ra", "\rN"}, false, CallerCharset::kAscii, "\rN"},
      {{"n", "\r", "a\r"}, false, CallerCharset::kUtf8, "a\r"},
      {{"\r\r"}, true, CallerCharset::kUtf8, ""},
      {{"n\r\r"}, false, CallerCharset::kUtf8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bursts));
    LoginDialogue login(CallerCharset::kUtf8);
    login.Start();
    login.Feed("Ann\rLee\rKent\r");
    std::string leftover;
    for (const std::string& burst : c.bursts) {
      login.Feed(burst);
      leftover += login.TakeLeftover();
    }
    ASSERT_TRUE(login.done());
    EXPECT_EQ(login.answers().ansi, c.ansi);
    EXPECT_EQ(login.answers().charset, c.charset);
    EXPECT_EQ(leftover, c.leftover);
  }
}

// "ALL" is every user to the door's flag step: a caller so named would
// clear (and a later Natal-K ON set) the flag of the whole board.
TEST(HostLogin, NameTheBoardReadsAsEveryUserIsAskedAgain) {
  for (const char* first : {"All", "aLL", "  all  ", "ALL"}) {
    SCOPED_TRACE(first);
    LoginDialogue login;
    login.Start();
    login.Feed(std::string(first) + "\r");
    EXPECT_EQ(
        login.Feed("  \r"),
        "  \r\nThat name is the board's own; please give yours.\r\nWhat is your first name? ");
    login.Feed("Alan\rAll\rKent\r\r\r");
    ASSERT_TRUE(login.done());
    EXPECT_EQ(FullName(login.answers()), "Alan All");
  }
  EXPECT_TRUE(IsBoardKeyword(" aLl "));
  EXPECT_FALSE(IsBoardKeyword("Al L"));
  EXPECT_FALSE(IsBoardKeyword("Allan"));
}

TEST(HostLogin, NameFitsTheDoorsThirtyFiveCharacters) {
  LoginDialogue login;
  login.Start();
  login.Feed(std::string(30, 'a') + "\r");  // kept to 20
  login.Feed(std::string(30, 'b') + "\r");  // kept to 35 - 21
  login.Feed("x\r");
  EXPECT_EQ(login.answers().first_name, std::string(20, 'a'));
  EXPECT_EQ(login.answers().last_name, std::string(14, 'b'));
}

TEST(HostLogin, EightBitLettersOnlyForACp437Terminal) {
  for (bool eight_bit : {true, false}) {
    LoginDialogue login(eight_bit ? CallerCharset::kCp437 : CallerCharset::kUtf8);
    login.Start();
    login.Feed("J\x81rgen\r");
    EXPECT_EQ(login.answers().first_name, eight_bit ? "J\x81rgen" : "Jrgen");
  }
}

TEST(HostTelnet, CrNulAndCrLfBecomeCrAcrossReads) {
  struct Case {
    std::string first, second, typed;
  } cases[] = {
      {"a\r", std::string("\0b", 2), "a\rb"},
      {"a\r", "\nb", "a\rb"},
      {"a\r\n\r", "\r\n", "a\r\r\r"},
      {"\n\n", "x", "\n\nx"},  // a lone LF stays
  };
  for (const Case& c : cases) {
    CrFilter filter;
    std::string typed = filter.Filter(c.first);
    typed += filter.Filter(c.second);
    EXPECT_EQ(typed, c.typed);
  }
}

TEST(HostTelnet, CommandsOutOfInputAndIacDoubledInOutput) {
  TelnetLink link;
  link.Negotiate();
  EXPECT_EQ(link.wire_out(), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s);
  link.wire_out().clear();
  // The client agrees to binary and asks for terminal type (refused).
  EXPECT_EQ(link.Receive("\xff\xfd\x00Y\xff\xfb\x18"
                         "1\xff\xff"s),
            "Y1\xff");
  EXPECT_EQ(link.wire_out(), "\xff\xfe\x18");  // DONT TTYPE
  link.wire_out().clear();
  link.Send("\xff\xae");
  EXPECT_EQ(link.wire_out(), "\xff\xff\xae");
}

// A door's standard error as log lines: whole lines, cut to a width,
// control characters shown, a bounded number per call.
TEST(HostDoorErrors, WholeLinesCutAndBounded) {
  const std::string wide(DoorErrorLines::kWidth, 'w');
  struct Case {
    const char* what;
    std::vector<std::string> reads;  // as the door's writes arrive
    std::vector<std::string> lines;  // logged, the stream's end included
  } cases[] = {
      {"lines across reads, CR LF or LF",
       {"first li", "ne\r\nsecond\n", "last"},
       {"first line", "second", "last"}},
      {"blank lines say nothing", {"\n\r\n\nword\n"}, {"word"}},
      {"control characters", {"a\x1b[31mb\tc\x7f\n"}, {"a?[31mb?c?"}},
      {"C1 controls, raw and in UTF-8",
       {"a\x9b"
        "31mb\xc2\x9b"
        "0m\x85\xc2\x80\n"},
       {"a?31mb?0m??"}},
      {"UTF-8 characters kept whole, across reads",
       {"\xe2\x96", "\xa0 caf\xc3", "\xa9 \xc2\xa0\n"},
       {"\xe2\x96\xa0 caf\xc3\xa9 \xc2\xa0"}},
      {"a character left unfinished", {"x\xe2\x96y\n\xc2"}, {"x\xe2?y", "\xc2"}},
      {"a character past the width", {wide.substr(1) + "\xe2\x96\xa0\n"}, {wide.substr(1) + "..."}},
      {"a line beyond the width", {wide + "tail\nnext\n"}, {wide + "...", "next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorErrorLines errors;
    std::vector<std::string> lines;
    for (const std::string& read : c.reads) {
      for (std::string& line : errors.Take(read)) lines.push_back(line);
    }
    for (std::string& line : errors.End()) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
  }
  // A door that writes and writes: kLines of them, one note, then nothing.
  DoorErrorLines chatty;
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) {
    for (std::string& line : chatty.Take("line " + std::to_string(i) + "\n")) {
      lines.push_back(line);
    }
  }
  ASSERT_EQ(lines.size(), DoorErrorLines::kLines + 1u);
  EXPECT_EQ(lines[0], "line 0");
  EXPECT_EQ(lines.back(), "(more lines on its standard error left out)");
}

class HostBoardTest : public ::testing::Test {
 protected:
  HostBoardTest() { natal::testing::WriteHostBoard(dir_.path() + "/board"); }
  // The node's files; the door's output file is closed again at once.
  std::string Prepare(const NodeCall& call) {
    int output = -1;
    int folder = -1;
    std::string error;
    const bool prepared = PrepareNode(board_, call, &output, &folder, &error);
    EXPECT_EQ(prepared, error.empty());
    if (output >= 0) close(output);
    if (folder >= 0) close(folder);
    return error;
  }
  // The board at `dir` opened into board_: empty, or why it cannot be.
  std::string Open(const std::string& dir) {
    std::string error;
    const bool opened = OpenBoard(dir, &board_, &error);
    EXPECT_EQ(opened, error.empty());
    return error;
  }
  // The caller's record found or appended: empty, or why not.
  std::string Keep(const std::string& name, int& record) {
    std::string error;
    const bool kept = KeepUserRecord(board_, name, &record, &error);
    EXPECT_EQ(kept, error.empty());
    return error;
  }
  ScopedTempDir dir_;
  Board board_;
};

TEST_F(HostBoardTest, RefusesAMissingBoardOrAnotherDrive) {
  EXPECT_EQ(Open(dir_.path() + "/none"), "board directory " + dir_.path() + "/none does not exist");
  dir_.WriteFile("board/door/Natal-K.Cfg", "C:\\QBBS\\\r\nA1\r\nX\r\n\r\n");
  EXPECT_NE(Open(dir_.path() + "/board").find("line 1 must be Q:\\"), std::string::npos);
}

// The board's path is a host path, however long: it is no DOS name, which
// would be cut to 79 characters. Natal-K.Cfg's lines end as the door reads
// them.
TEST_F(HostBoardTest, ReadsTheConfigOfABoardDeepDown) {
  const std::string deep = dir_.path() + "/" + std::string(90, 'd') + "/Board";
  natal::testing::WriteHostBoard(deep);
  struct Case {
    std::string config, board_name;
  };
  const Case cases[] = {
      {"q:\\\nA1\nNorth Pole BBS\n", "North Pole BBS"},
      {"Q:\\\r\nA1\r\nSouth\r\n\r\n", "South"},
      {"Q:\\\r\nA1\r\n", "Natal Host BBS"},
      {"Q:\\\r\nA1\r\n\x1aLost\r\n", "Natal Host BBS"},  // Ctrl-Z ends the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    std::ofstream(deep + "/door/Natal-K.Cfg", std::ios::binary | std::ios::trunc) << c.config;
    ASSERT_EQ(Open(deep), "");
    EXPECT_EQ(board_.board_name, c.board_name);
  }
}

// A FIFO where a file of the board belongs is refused at once, never
// waited on in open().
TEST_F(HostBoardTest, RefusesAFifoInPlaceOfAFile) {
  for (const std::string file : {"door/Natal-K.Cfg", "qbbs/USERS.BBS", "qbbs/SYSTEM.LOG"}) {
    natal::testing::WriteHostBoard(dir_.path() + "/board");
    const std::string path = dir_.path() + "/board/" + file;
    ASSERT_EQ(unlink(path.c_str()), 0) << path;
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path;
    EXPECT_EQ(Open(dir_.path() + "/board"), path + ": not a regular file");
    unlink(path.c_str());
  }
}

TEST_F(HostBoardTest, OneUserRecordPerNameWhateverItsCase) {
  ASSERT_EQ(Open(dir_.path() + "/board"), "");
  int record = 0;
  EXPECT_EQ(Keep("Ann Lee", record), "");
  EXPECT_EQ(record, 2);
  EXPECT_EQ(Keep("ANN LEE", record), "");
  EXPECT_EQ(record, 2);
  EXPECT_EQ(Keep("Sysop Demo", record), "");
  EXPECT_EQ(record, 1);
  EXPECT_EQ(dir_.ReadFile("board/qbbs/USERS.BBS"), natal::testing::UserRecord("Sysop Demo") +
                                                       natal::testing::CountedField("Ann Lee", 35) +
                                                       std::string(122, '\0'));
}

// The file is read in blocks of records: names in a later block, on a
// block's edges and after a torn tail are all found or appended right.
TEST_F(HostBoardTest, UserRecordsFoundAcrossBlocks) {
  std::string users;
  for (int i = 1; i <= 600; ++i) users += natal::testing::UserRecord("User " + std::to_string(i));
  dir_.WriteFile("board/qbbs/USERS.BBS", users + "torn");
  ASSERT_EQ(Open(dir_.path() + "/board"), "");
  for (int wanted : {1, 256, 257, 512, 513, 600}) {
    int record = 0;
    EXPECT_EQ(Keep("USER " + std::to_string(wanted), record), "");
    EXPECT_EQ(record, wanted);
  }
  int record = 0;
  EXPECT_EQ(Keep("New Caller", record), "");
  EXPECT_EQ(record, 601);
  const std::string after = dir_.ReadFile("board/qbbs/USERS.BBS");
  ASSERT_EQ(after.size(), 601u * 158);
  EXPECT_EQ(after.substr(600 * 158, 36), natal::testing::CountedField("New Caller", 35));
}

// Many nodes enrolling at once, each a process of its own: every name,
// whatever its case, ends with one record, all agree on it, and the file
// stays whole records (its torn tail overwritten, never shifted).
TEST_F(HostBoardTest, NodesEnrollingAtOnceKeepOneRecordPerName) {
  constexpr int kNodes = 16;
  constexpr int kUsers = 2000;
  std::string users;
  for (int i = 1; i <= kUsers; ++i)
    users += natal::testing::UserRecord("User " + std::to_string(i));
  dir_.WriteFile("board/qbbs/USERS.BBS", users + "torn");
  ASSERT_EQ(Open(dir_.path() + "/board"), "");
  int gate[2];
  int results[2];
  ASSERT_EQ(pipe(gate), 0);
  ASSERT_EQ(pipe(results), 0);
  struct Result {
    int node, shared, own, ok;
  };
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char go;
      (void)!read(gate[0], &go, 1);  // all start together, at the gate's close
      Result result{node, 0, 0, 1};
      const std::string shared = node % 2 == 0 ? "Shared Caller" : "SHARED caller";
      result.ok &= Keep(shared, result.shared).empty();
      result.ok &= Keep("Node " + std::to_string(node), result.own).empty();
      (void)!write(results[1], &result, sizeof result);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(results[1]);
  close(gate[1]);
  std::vector<Result> seen;
  Result result{};
  while (read(results[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result)) {
    seen.push_back(result);
  }
  close(results[0]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kNodes));

  const std::string after = dir_.ReadFile("board/qbbs/USERS.BBS");
  ASSERT_EQ(after.size(), (kUsers + 1 + kNodes) * 158u) << "one record per new name";
  EXPECT_EQ(after.substr(0, kUsers * 158), users);
  auto name_at = [&after](int record) {
    const std::string field = after.substr((record - 1) * 158, 36);
    return field.substr(1, static_cast<unsigned char>(field[0]));
  };
  for (const Result& r : seen) {
    SCOPED_TRACE("node " + std::to_string(r.node));
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.shared, seen[0].shared) << "all nodes share the one record";
    ASSERT_GT(r.own, kUsers);
    EXPECT_EQ(name_at(r.own), "Node " + std::to_string(r.node));
  }
  ASSERT_GT(seen[0].shared, kUsers);
  EXPECT_TRUE(name_at(seen[0].shared) == "Shared Caller" ||
              name_at(seen[0].shared) == "SHARED caller");
}

// Whether process `pid` waits for a lock, as /proc/locks shows.
bool WaitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string mark = " " + std::to_string(pid) + " ";
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find(mark) != std::string::npos) return true;
  }
  return false;
}

// The file is looked through before the lock is taken: whatever another
// program changed before the lock came is seen, not what was read first.
TEST_F(HostBoardTest, UserRecordFollowsChangesMadeBeforeTheLock) {
  using natal::testing::UserRecord;
  struct Case {
    const char* what;
    std::string before, during;
    int record;
  } cases[] = {
      {"another node appended the name", UserRecord("Sysop Demo"),
       UserRecord("Sysop Demo") + UserRecord("Ann Lee"), 2},
      {"the name's record moved", UserRecord("Sysop Demo") + UserRecord("Ann Lee"),
       UserRecord("Sysop Demo") + UserRecord("Bob Ray") + UserRecord("Ann Lee"), 3},
      {"the file was packed", UserRecord("Sysop Demo") + UserRecord("X") + UserRecord("Y"),
       UserRecord("Sysop Demo") + UserRecord("ann lee"), 2},
      {"the file was packed and refilled", UserRecord("Sysop Demo") + UserRecord("X"),
       UserRecord("Sysop Demo") + UserRecord("Ann Lee") + UserRecord("Y"), 2},
  };
  ASSERT_EQ(Open(dir_.path() + "/board"), "");
  const std::string path = board_.qbbs_dir() + "/USERS.BBS";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.WriteFile("board/qbbs/USERS.BBS", c.before);
    const int users = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(users, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(users, F_SETLK, &lock), 0);
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int record = 0;
      if (!Keep("Ann Lee", record).empty()) record = -1;
      (void)!write(results[1], &record, sizeof record);
      _exit(0);
    }
    close(results[1]);
    for (int i = 0; i < 500 && !WaitsForALock(pid); ++i) usleep(10000);
    EXPECT_TRUE(WaitsForALock(pid));
    // Rewritten in place, through the descriptor that holds the lock.
    ASSERT_EQ(ftruncate(users, 0), 0);
    ASSERT_EQ(pwrite(users, c.during.data(), c.during.size(), 0),
              static_cast<ssize_t>(c.during.size()));
    close(users);  // the lock goes
    int record = 0;
    EXPECT_EQ(read(results[0], &record, sizeof record), static_cast<ssize_t>(sizeof record));
    close(results[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(dir_.ReadFile("board/qbbs/USERS.BBS"), c.during) << "nothing appended";
  }
}

TEST_F(HostBoardTest, NodeFolderIsTheDoorsDriveQ) {
  ASSERT_EQ(Open(dir_.path() + "/board"), "");
  const NodeCall call{.node = 7,
                      .caller = {.first_name = "ann", .last_name = "de la Rue", .location = "Kent"},
                      .minutes = 42,
                      .security_level = 10};
  ASSERT_EQ(Prepare(call), "");
  EXPECT_EQ(dir_.ReadFile("board/nodes/7/DORINFO1.DEF"),
            "TEST BBS\r\nSYSOP\r\n\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\nANN\r\nDE LA RUE\r\n"
            "KENT\r\n1\r\n10\r\n42\r\n");
  const std::string sysinfo = dir_.ReadFile("board/nodes/7/SYSINFO.BBS");
  ASSERT_EQ(sysinfo.size(), 168u);
  EXPECT_EQ(sysinfo.substr(4, 36), natal::testing::CountedField("Ann De La Rue", 35));
  EXPECT_EQ(dir_.ReadFile("board/nodes/7/EXITINFO.BBS"), std::string(644, '\0'));
  // The board's one USERS.BBS and SYSTEM.LOG, reached from the node.
  for (const char* file : {"USERS.BBS", "SYSTEM.LOG"}) {
    EXPECT_EQ(std::filesystem::read_symlink(dir_.path() + "/board/nodes/7/" + file),
              board_.qbbs_dir() + "/" + file);
  }
  // A second call on the node replaces its files; an ASCII caller has no
  // graphics.
  NodeCall ascii = call;
  ascii.caller.ansi = false;
  ASSERT_EQ(Prepare(ascii), "");
  EXPECT_EQ(dir_.ReadFile("board/nodes/7/DORINFO1.DEF"),
            "TEST BBS\r\nSYSOP\r\n\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\nANN\r\nDE LA RUE\r\n"
            "KENT\r\n0\r\n10\r\n42\r\n");
}

TEST_F(HostBoardTest, Door32NodeHoldsItsDropFileAlone) {
  ASSERT_EQ(Open(dir_.path() + "/board"), "");
  NodeCall call{.node = 3,
                .caller = {.first_name = "ann", .last_name = "lee", .location = "Kent"},
                .minutes = 42,
                .security_level = 10};
  // An earlier QuickBBS call left its files on the node.
  ASSERT_EQ(Prepare(call), "");
  call.drop = DropKind::kDoor32;
  call.user_record = 5;
  call.caller.ansi = false;
  ASSERT_EQ(Prepare(call), "");
  EXPECT_EQ(dir_.ReadFile("board/nodes/3/DOOR32.SYS"),
            "2\r\n3\r\n19200\r\nnatal-host\r\n5\r\nAnn Lee\r\nAnn Lee\r\n10\r\n42\r\n0\r\n3\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/board/nodes/3")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DOOR32.SYS", "door.out"}));
  // Back to a QuickBBS call: no DOOR32.SYS left to mislead.
  call.drop = DropKind::kQuickBbs;
  ASSERT_EQ(Prepare(call), "");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/board/nodes/3/DOOR32.SYS"));
}

// Each kind's drop file holds the caller where that kind's readers look:
// the line count, and the lines a door reads (numbered from 1).
TEST(HostDropFiles, EachKindHoldsTheCallerWhereItsReadersLook) {
  const Board board{.dir = "/srv/board", .board_name = "Test BBS"};
  NodeCall call{.node = 2,
                .caller = {.first_name = "ann",
                           .last_name = "lee",
                           .location = "Kent",
                           .ansi = false,
                           .charset = CallerCharset::kAscii},
                .minutes = 45,
                .security_level = 10,
                .drop = DropKind::kQuickBbs,
                .user_record = 7};
  struct Case {
    DropKind kind;
    CallerCharset charset;
    std::size_t lines;
    std::vector<std::pair<std::size_t, std::string>> wanted;
  } cases[] = {
      {DropKind::kDoorSys,
       CallerCharset::kAscii,
       52,
       {{1, "COM1:"},
        {2, "19200"},
        {4, "2"},
        {10, "Ann Lee"},
        {11, "Kent"},
        {15, "10"},
        {18, "2700"},
        {19, "45"},
        {20, "7E"},
        {26, "7"}}},
      {DropKind::kDoorSys, CallerCharset::kCp437, 52, {{20, "NG"}}},
      {DropKind::kChain,
       CallerCharset::kCp437,
       31,
       {{1, "7"},
        {2, "Ann Lee"},
        {3, "Ann Lee"},
        {11, "10"},
        {14, "0"},
        {15, "1"},
        {16, "2700"},
        {21, "19200"},
        {22, "1"},
        {23, "Test BBS"},
        {31, "8N1"}}},
      {DropKind::kBbsdev,
       CallerCharset::kUtf8,
       19,
       {{1, "1.0"},
        {2, "STDIO"},
        {4, "Ann Lee"},
        {5, "7"},
        {8, "no"},
        {12, "UTF-8"},
        {15, "Test BBS"},
        {17, "10"},
        {18, "2"}}},
      {DropKind::kBbsdev, CallerCharset::kAscii, 19, {{12, "US-ASCII"}}},
      {DropKind::kBbsdev, CallerCharset::kCp437, 19, {{12, "CP437"}}},
  };
  for (const Case& c : cases) {
    call.drop = c.kind;
    call.caller.charset = c.charset;
    const std::string text = DropText(board, call);
    SCOPED_TRACE(text);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
      lines.push_back(text.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_TRUE(text.ends_with("\r\n"));
    for (const auto& [number, line] : c.wanted) EXPECT_EQ(lines[number - 1], line) << number;
  }
  // BBSDEV.DRP is UTF-8: a CP437 letter of a name is its UTF-8 form there.
  call.caller.first_name = "Jos\x82";  // é
  EXPECT_NE(BbsdevText(board, call).find("\r\nJos\xC3\xA9 Lee\r\n"), std::string::npos);
}

// A FIFO (or a link) where a node file goes is replaced, never opened; a
// directory there refuses the call with a reason.
TEST_F(HostBoardTest, NodeFileThatIsNotAFileIsReplacedOrRefused) {
  ASSERT_EQ(Open(dir_.path() + "/board"), "");
  const std::string node = dir_.path() + "/board/nodes/1";
  std::filesystem::create_directories(node);
  ASSERT_EQ(mkfifo((node + "/SYSINFO.BBS").c_str(), 0666), 0);
  dir_.WriteFile("elsewhere", "keep");
  std::filesystem::create_symlink(dir_.path() + "/elsewhere", node + "/EXITINFO.BBS");
  const NodeCall call{
      .node = 1, .caller = {.first_name = "Ann", .last_name = "", .location = "", .ansi = true}};
  ASSERT_EQ(Prepare(call), "");
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(node + "/SYSINFO.BBS")));
  EXPECT_EQ(dir_.ReadFile("board/nodes/1/SYSINFO.BBS").size(), 168u);
  EXPECT_EQ(dir_.ReadFile("elsewhere"), "keep");

  std::filesystem::remove(node + "/DORINFO1.DEF");
  std::filesystem::create_directory(node + "/DORINFO1.DEF");
  EXPECT_EQ(Prepare(call), node + "/DORINFO1.DEF: Is a directory");
}

TEST(HostOptions, DefaultsAndErrors) {
  const std::string kListenError =
      "--listen wants ADDRESS:PORT, such as 127.0.0.1:2323, [::1]:2323 or localhost:2323";
  struct Case {
    std::vector<const char*> args;
    std::string error;
  } cases[] = {
      {{}, ""},
      {{"--listen", "0.0.0.0:23", "--minutes", "5", "--utf8"}, ""},
      {{"--listen", "[::1]:2323", "--per-address", "250", "--drop", "door32"}, ""},
      {{"--listen", "localhost:0"}, ""},
      {{"--listen", "2323"}, kListenError},
      {{"--listen", "::1:2323"}, kListenError},
      {{"--listen", "[]:2323"}, kListenError},
      {{"--per-address", "0"}, "--per-address wants a whole number from 1 to 250"},
      {{"--drop", "dorinfo"}, "--drop wants quickbbs, door32, doorsys, chain or bbsdev"},
      {{"--version"}, ""},
      {{"--minutes", "0"}, "--minutes wants a whole number from 1 to 32767"},
      {{"--board"}, "--board needs a value"},
      {{"--bogus"}, "unknown argument --bogus"},
      {{"--drop", "door32", "--utf8", "--minutes", "9", "--door", "d"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("natal-host")};
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    HostOptions options;
    std::string error;
    const bool parsed =
        ParseHostOptions(static_cast<int>(argv.size()), argv.data(), &options, &error);
    EXPECT_EQ(parsed, c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(options.request == HostOptions::Request::kVersion,
              c.args.size() == 1 && c.args[0] == std::string("--version"));
    if (c.args.empty()) {
      EXPECT_EQ(options.listen_address, "127.0.0.1");
      EXPECT_EQ(options.port, 2323);
      EXPECT_EQ(options.board_dir, "board");
      EXPECT_EQ(options.minutes, 60);
      EXPECT_FALSE(options.utf8);
      EXPECT_EQ(options.per_address, 4);
      EXPECT_EQ(options.drop, DropKind::kQuickBbs);
    }
  }
}

}  // namespace
}  // namespace natal::host
