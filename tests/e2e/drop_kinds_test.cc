// The built Natal-K for every kind of drop file a Linux host writes
// (DOOR.SYS, CHAIN.TXT, BBSDEV.DRP, DORINFOx.DEF, DOOR32.SYS with a handle
// that is the door's own terminal): where the caller is served, in which
// character set, and the one line that refuses a file naming no line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/drop_file_lines.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The welcome's marks around the door's name, as each caller's set sends them.
constexpr char kCp437Welcome[] = "Welcome to \xF9Wickwell\xF9 v4.35, Ann Lee";
constexpr char kUtf8Welcome[] = "Welcome to \xE2\x88\x99Wickwell\xE2\x88\x99 v4.35, Ann Lee";
constexpr char kAsciiWelcome[] = "Welcome to *Wickwell* v4.35, Ann Lee";

enum class Line {
  kOwnTerminal,  // the door's standard I/O is the caller's pty, no NATAL_COM1
  kCom1Fd,       // NATAL_COM1=fd:N of the socket
  kHandle3,      // the socket on descriptor 3, named by the file
};

struct KindCase {
  const char* what;
  std::string file_name;
  std::string text;
  Line line;
  std::string welcome;  // as the caller's set sends it
  std::vector<std::string> args = {};
  std::string sysop_line = "";  // a line the sysop is told
};

std::vector<KindCase> KindCases() {
  const std::vector<std::string> door_sys = DoorSysLines();
  std::vector<std::string> original = door_sys;
  original.resize(31);
  const std::vector<std::string> bbsdev = BbsdevLines();
  return {
      {"door_sys_com1", "DOOR.SYS", LinesText(door_sys), Line::kCom1Fd, kCp437Welcome},
      {"door_sys_31_lines_lf_socket", "door.sys",
       LinesText(WithLine(original, 1, "COM0:SOCKET3"), "\n"), Line::kHandle3, kCp437Welcome},
      {"door_sys_seven_bit", "DOOR.SYS", LinesText(WithLine(door_sys, 20, "7E")), Line::kCom1Fd,
       kAsciiWelcome},
      {"door_sys_seven_bit_but_the_host_says_utf8",
       "DOOR.SYS",
       LinesText(WithLine(door_sys, 20, "7E")),
       Line::kCom1Fd,
       kUtf8Welcome,
       {"--charset", "utf8"}},
      {"door_sys_stdio", "DOOR.SYS", LinesText(WithLine(door_sys, 1, "COM0:STDIO")),
       Line::kOwnTerminal, kCp437Welcome},
      {"door_sys_by_its_lines", "drop", LinesText(door_sys, "\n"), Line::kCom1Fd, kCp437Welcome},
      {"chain_txt_com1", "chain.txt", LinesText(ChainTxtLines(), "\n"), Line::kCom1Fd,
       kCp437Welcome},
      {"chain_txt_by_its_lines", "node1.drop", LinesText(ChainTxtLines()), Line::kCom1Fd,
       kCp437Welcome},
      {"bbsdev_utf8_on_the_terminal", "BBSDEV.DRP", LinesText(WithLine(bbsdev, 12, "utf-8"), "\n"),
       Line::kOwnTerminal, kUtf8Welcome},
      {"bbsdev_unknown_set_is_cp437",
       "bbsdev.drp",
       LinesText(WithLine(bbsdev, 12, "KOI8-R"), "\n"),
       Line::kOwnTerminal,
       kCp437Welcome,
       {},
       "line 12 names the character set \"KOI8-R\", which the door does not know: the caller is "
       "sent CP437"},
      {"bbsdev_charset_option_wins",
       "BBSDEV.DRP",
       LinesText(WithLine(bbsdev, 12, "UTF-8"), "\n"),
       Line::kOwnTerminal,
       kAsciiWelcome,
       {"--charset", "ascii"}},
      {"dorinfo_node_36", "DORINFOZ.DEF", DropFileText(DropFile{.line_end = "\n"}), Line::kCom1Fd,
       kCp437Welcome},
      // Mystic: comm type 2, handle 0, LF lines, the door on a terminal.
      {"door32_handle_0_on_the_terminal", "door32.sys",
       Door32Text(Door32Sys{.handle = 0, .line_end = "\n"}), Line::kOwnTerminal, kCp437Welcome},
      {"door32_handle_1_raw_on_the_terminal", "DOOR32.SYS",
       Door32Text(Door32Sys{.comm_type = 1, .handle = 1}), Line::kOwnTerminal, kCp437Welcome},
  };
}

// The runs wait their pause at the same time.
TEST(DropKinds, EachKindServesTheCallerWhereItSaysInItsSet) {
  struct Run {
    const KindCase& c;
    std::unique_ptr<DoorBoard> board = std::make_unique<DoorBoard>();
    std::unique_ptr<DoorProcess> door;
  };
  const std::vector<KindCase> cases = KindCases();
  std::vector<Run> runs;
  for (const KindCase& c : cases) {
    Run& run = runs.emplace_back(Run{.c = c, .door = nullptr});
    DoorBoard& board = *run.board;
    board.WriteConfig("\r");  // a board without QuickBBS
    board.WriteBirthdayFileWith("Ann Lee");
    const std::string dir = board.root() + "/node1/";
    fs::create_directories(dir);
    std::ofstream(dir + c.file_name, std::ios::binary) << c.text;
    DoorOptions options;
    options.args = {"-D", dir + c.file_name};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    if (c.line == Line::kOwnTerminal) {
      options.com = 0;
    } else if (c.line == Line::kHandle3) {
      options.line_mode = "";
      options.line_fd = 3;
    }
    run.door = std::make_unique<DoorProcess>(board, options);
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.c.what);
    EXPECT_EQ(run.door->WaitForExit(kRunLimit), 0) << run.door->LocalOutput();
    const bool on_terminal = run.c.line == Line::kOwnTerminal;
    const std::string seen =
        WithoutColours(on_terminal ? run.door->LocalOutput() : run.door->CallerReceived());
    // Once: a caller on the door's terminal gets no local copy beside it.
    EXPECT_EQ(CountOf(seen, "Welcome to"), 1) << seen;
    EXPECT_NE(seen.find(run.c.welcome), std::string::npos) << seen;
    EXPECT_NE(seen.find(kGoodbye), std::string::npos) << seen;
    EXPECT_TRUE(run.board->ReadDoorFile("Natal-K.Log").ends_with(kAnnLeeLogin));
    if (!run.c.sysop_line.empty()) {
      // Once, on standard error, which is the caller's terminal here too.
      EXPECT_EQ(CountOf(run.door->LocalOutput(), run.c.sysop_line), 1) << run.door->LocalOutput();
    }
  }
}

// Older hosts wrote handle -1 for a door on their terminal: the line says
// what to set, and with it set the caller is served.
TEST(DropKinds, HandleMinusOneNamesWhatToSet) {
  DoorBoard board;
  board.WriteConfig("\r");
  board.WriteBirthdayFileWith("Ann Lee");
  const std::string drop = board.root() + "/DOOR32.SYS";
  std::ofstream(drop, std::ios::binary) << Door32Text(Door32Sys{.handle = -1});
  DoorOptions options;
  options.args = {"-D", drop};
  options.com = 0;
  options.piped_stdio = true;
  {
    DoorProcess door(board, options);
    EXPECT_EQ(door.WaitForExit(10s), 5);
    EXPECT_EQ(door.LocalOutput(),
              "The drop file " + drop +
                  " line 2 is -1, no handle of the caller's line: set NATAL_COM1=stdio for a host "
                  "that runs the door on a terminal (or NATAL_COM1=telnet:N for its socket N)\r\n");
  }
  options.piped_stdio = false;
  options.env = {"NATAL_COM1=stdio"};
  DoorProcess door(board, options);
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << door.LocalOutput();
  EXPECT_EQ(CountOf(WithoutColours(door.LocalOutput()), kCp437Welcome), 1) << door.LocalOutput();
}

TEST(DropKinds, AGarbledFileOfANewKindEndsWithFiveAndOneLine) {
  DoorBoard board;
  board.WriteConfig("\r");
  struct Case {
    std::string name;
    std::string text;
    std::string problem;
  };
  for (const Case& c :
       {Case{"DOOR.SYS", LinesText(WithLine(DoorSysLines(), 1, "COM7:")),
             " line 1 names COM7, and the door serves COM1 to COM4 (NATAL_COM1 to NATAL_COM4)"},
        Case{"CHAIN.TXT", "7\n", " has 1 lines, and a CHAIN.TXT has 31"},
        Case{"BBSDEV.DRP", LinesText(WithLine(BbsdevLines(), 2, "SOCKET")),
             " line 2 is \"SOCKET\", a line the door cannot open itself: set NATAL_COM1 (stdio "
             "for a caller on the door's terminal, telnet:N for a socket N)"}}) {
    const std::string drop = board.root() + "/" + c.name;
    std::ofstream(drop, std::ios::binary) << c.text;
    DoorOptions options;
    options.args = {"-D", drop};
    options.com = 0;  // a set NATAL_COM1 would name the line
    options.piped_stdio = true;
    DoorProcess door(board, options);
    EXPECT_EQ(door.WaitForExit(10s), 5) << c.name;
    EXPECT_EQ(door.LocalOutput(), "The drop file " + drop + c.problem + "\r\n");
    EXPECT_EQ(door.CallerReceived(), "");
  }
}

}  // namespace
}  // namespace natal::testing
