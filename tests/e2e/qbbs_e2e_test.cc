// Natal-K built and run as QuickBBS and the sysop run it: the flag of the
// last caller in USERS.BBS, the time check, the flag reset mode, the status
// bar and the /C form read back from a real terminal emulator (tmux).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/config_form_picture.h"
#include "tests/support/door_harness.h"
#include "tests/support/qbbs_records.h"
#include "tests/support/screen_picture.h"
#include "tests/support/tmux_screen.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// The harness's board with QuickBBS's directory reached as drive Q:, a
// local caller who is on file (so no birth date is asked for), and four
// users of whom the second is named like the last caller.
class Board : public DoorBoard {
 public:
  Board() {
    WriteConfig("Q:\\", "A1", "Test BBS");
    DropFile("COM0", "0 BAUD,N,8,1", "0", 60);
    WriteHostFiles("jOHN doe", 0, {});
    WriteQbbsFile(
        "USERS.BBS",
        Join({UserRecord("Sysop", 0xFF, 0xFF, 0xFF, 0xFF), UserRecord("JOHN DOE", 0xFF, 1, 2, 3),
              UserRecord("John Doe", 0xFF), UserRecord("Mary Smith", 0x01)}));
    WriteBirthdayFileWith("Ann Lee");
  }
  void DropFile(const std::string& port, const std::string& baud, const std::string& graphics,
                int minutes) {
    WriteDropFile(testing::DropFile{.port = port,
                                    .baud = baud,
                                    .location = "bergen, NORWAY",
                                    .graphics = graphics,
                                    .minutes = std::to_string(minutes)});
  }
  std::string Users() const { return ReadQbbsFile("USERS.BBS"); }
  std::string Log() const { return ReadQbbsFile("SYSTEM.LOG"); }
  std::string Config() const { return ReadDoorFile("Natal-K.Cfg"); }
  std::string DriveQ() const { return "NATAL_DRIVE_Q=" + root() + "/qbbs"; }
};

struct RunResult {
  int exit_code = -1;
  std::string out;     // standard output
  std::string remote;  // what the caller's end of the socket received
};

// Runs Natal-K in the door directory with `keys` on standard input (and
// standard output a pipe). With `remote` the caller's line is a socket.
RunResult RunDoor(const Board& board, const std::vector<std::string>& args,
                  const std::string& keys = "", bool remote = false) {
  DoorOptions options;
  options.args = args;
  options.com = remote ? 1 : 0;
  options.env = {board.DriveQ()};
  options.piped_stdio = true;
  options.standard_input = keys;
  DoorProcess door(board, options);
  RunResult result;
  result.exit_code = door.WaitForExit(30s);
  result.out = door.LocalOutput();
  result.remote = door.CallerReceived();
  return result;
}

// "21-Dec-93 14:05": two digits, a month name, two digits, the time.
bool IsStamp(const std::string& text) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  return text.size() == 15 && isdigit(text[0]) && isdigit(text[1]) && text[2] == '-' &&
         kMonths.find(text.substr(3, 3)) % 3 == 0 && text[6] == '-' && isdigit(text[7]) &&
         isdigit(text[8]) && text[9] == ' ' && isdigit(text[10]) && isdigit(text[11]) &&
         text[12] == ':' && isdigit(text[13]) && isdigit(text[14]);
}

// ---- door runs and the flag reset mode, on pipes and a socket ----

TEST(QbbsDoorRun, ClearsTheConfiguredFlagOfTheLastCallerOnly) {
  Board board;
  const RunResult run = RunDoor(board, {});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // Only the first record named like SYSINFO.BBS's last caller, only bit 0.
  EXPECT_EQ(board.Users(), Join({UserRecord("Sysop", 0xFF, 0xFF, 0xFF, 0xFF),
                                 UserRecord("JOHN DOE", 0xFE, 1, 2, 3),
                                 UserRecord("John Doe", 0xFF), UserRecord("Mary Smith", 0x01)}));
  EXPECT_NE(run.out.find("Welcome to"), std::string::npos);
  EXPECT_EQ(run.out.find("Error occured"), std::string::npos);
}

TEST(QbbsDoorRun, LastCallerNotInUsersFileIsReportedAndTheRunGoesOn) {
  Board board;
  board.WriteQbbsFile("SYSINFO.BBS", SysInfoRecord("Nobody"));
  const std::string before = board.Users();
  const RunResult run = RunDoor(board, {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(board.Users(), before);
  EXPECT_LT(run.out.find("Error occured"), run.out.find("Welcome to"));
}

TEST(QbbsDoorRun, LocalCallerWithoutTimeEndsWithSixBeforeAnyFlagIsTouched) {
  Board board;
  board.DropFile("COM0", "0 BAUD,N,8,1", "0", 0);
  const std::string before = board.Users();
  const RunResult run = RunDoor(board, {});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_NE(run.out.find(" ****  TIME LIMIT EXCEEDED -- CALL BACK TOMORROW  ****\r\n"),
            std::string::npos);
  EXPECT_EQ(run.out.find("Welcome"), std::string::npos);
  EXPECT_EQ(board.Users(), before);
  EXPECT_EQ(board.Log(), "");
}

// A drop file of any size: each line is read to its end and cut, so a line
// 1 far longer than a text (70 000 bytes) keeps every line after it, for
// DORINFO1.DEF in the QuickBBS directory and for one named with -D alike.
TEST(QbbsDoorRun, ADropFileLineOfAnyLengthKeepsTheLinesAfterIt) {
  Board quick_bbs;
  Board named;
  for (Board* board : {&quick_bbs, &named}) {
    board->WriteDropFile(testing::DropFile{.bbs_name = std::string(70000, 'B'),
                                           .port = "COM0",
                                           .baud = "0 BAUD,N,8,1",
                                           .minutes = "60"});
  }
  auto start = [](const Board& board, std::vector<std::string> args) {
    DoorOptions options;
    options.args = std::move(args);
    options.com = 0;
    options.env = {board.DriveQ()};
    options.piped_stdio = true;
    return std::make_unique<DoorProcess>(board, options);
  };
  // Side by side: each run pauses its 5.6 s.
  const std::unique_ptr<DoorProcess> runs[] = {
      start(quick_bbs, {}), start(named, {"-D", named.qbbs_dir() + "DORINFO1.DEF"})};
  const Board* boards[] = {&quick_bbs, &named};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "QuickBBS run" : "-D run");
    EXPECT_EQ(runs[i]->WaitForExit(kRunLimit), 0);
    const std::string out = runs[i]->LocalOutput();
    EXPECT_EQ(out.find("TIME LIMIT EXCEEDED"), std::string::npos);
    EXPECT_NE(out.find("Welcome to"), std::string::npos);
    EXPECT_EQ(CountOf(boards[i]->Log(), kAnnLeeLogin), 1) << boards[i]->Log();
  }
}

TEST(QbbsDoorRun, RemoteCallerWithoutTimeEndsWithTwoBeforeAnyCharacter) {
  Board board;
  board.DropFile("COM1", "2400 BAUD,N,8,1", "1", 0);
  const std::string before = board.Users();
  const RunResult run = RunDoor(board, {}, "", true);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.remote, "");
  EXPECT_EQ(board.Users(), before);
}

TEST(QbbsFlagReset, SetsTheFlagShowsTheNameAndLogsIt) {
  Board board;
  board.WriteDoorFile("Natal-K.Cfg", Crlf({"Q:\\", "D8", "", ""}));
  const RunResult run = RunDoor(board, {"ON"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(board.Users(), Join({UserRecord("Sysop", 0xFF, 0xFF, 0xFF, 0xFF),
                                 UserRecord("JOHN DOE", 0xFF, 1, 2, 0x83),
                                 UserRecord("John Doe", 0xFF), UserRecord("Mary Smith", 0x01)}));
  EXPECT_NE(run.out.find("Reset Flag User : jOHN doe\r\n\r\n"), std::string::npos);
  const std::string log = board.Log();
  ASSERT_EQ(log.size(), 15u + 4 + 22 + 2) << log;
  EXPECT_TRUE(IsStamp(log.substr(0, 15))) << log;
  EXPECT_EQ(log.substr(15), "  > Reset flag to jOHN doe\r\n");
}

// A line 2 that names no flag: USERS.BBS untouched, yet the name shown and
// logged and exit code 0, as ever; standard error alone says why.
TEST(QbbsFlagReset, ALineTwoNamingNoFlagChangesNothingYetShowsAndLogsTheName) {
  for (const char* flag : {"", "zz", "a1"}) {
    SCOPED_TRACE(flag);
    Board board;
    board.WriteDoorFile("Natal-K.Cfg", Crlf({"Q:\\", flag, "", ""}));
    const std::string before = board.Users();
    const RunResult run = RunDoor(board, {"ON"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(board.Users(), before);
    EXPECT_NE(run.out.find("Reset Flag User : jOHN doe\r\n\r\n"), std::string::npos) << run.out;
    EXPECT_EQ(CountOf(run.out, "Natal-K ON set no flag: line 2 of Natal-K.Cfg"), 1) << run.out;
    const std::string log = board.Log();
    ASSERT_EQ(log.size(), 15u + 4 + 22 + 2) << log;
    EXPECT_EQ(log.substr(15), "  > Reset flag to jOHN doe\r\n");
  }
}

// ---- the /C form with keys piped into standard input ----

TEST(QbbsConfigForm, WorksWithKeysPipedIntoStandardInput) {
  Board board;
  const RunResult run = RunDoor(board, {"/C"}, "1Q:\\\r2B2\r3Piped BBS\rS");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(board.Config(), Crlf({"Q:\\", "B2", "Piped BBS", ""}));
  const std::string log = board.Log();
  ASSERT_EQ(log.size(), 15u + 4 + 23 + 15 + 2) << log;
  EXPECT_EQ(log.substr(15, 27), "  > \"NATAL-K.CFG\" fixed at ");
  EXPECT_EQ(log.substr(0, 15), log.substr(42, 15));
}

// Arrows, Del and PgDn, Ctrl-@, Ctrl-J and Ctrl-Z in a field: none reaches
// the file, which stays four whole lines (a NUL in the path made the Save's
// log end with error 2, and an LF spilled the path into the flag line).
TEST(QbbsConfigForm, FieldsTakeOnlyWhatATextLineCanHold) {
  Board board;
  const std::string ctrl_at(1, '\0');  // the terminal's NUL: the extended key 0, 3
  const RunResult run = RunDoor(
      board, {"/C"}, "1Q:\\\x1b[D\n\x1b[3~\x1a\r2A" + ctrl_at + "1\r3My\x1b[6~ BBS\x1b[A\rS");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(board.Config(), Crlf({"Q:\\", "A1", "My BBS", ""}));
  EXPECT_EQ(board.Log().size(), 15u + 4 + 23 + 15 + 2) << board.Log();
}

// At the form's prompt, Del (scan code 'S') does not save, PgDn ('Q') does
// not quit and no function key opens a field: the one Save is the S typed.
TEST(QbbsConfigForm, FunctionAndArrowKeysAreNoCommands) {
  Board board;
  const RunResult run =
      RunDoor(board, {"/C"}, "\x1b[3~\x1b[6~\x1bOP\x1b[21~\x1b[B\x1b[A1Q:\\\r\x1b[3~\x1b[6~S");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(board.Config(), Crlf({"Q:\\", "", "", ""}));
  EXPECT_EQ(board.Log().size(), 15u + 4 + 23 + 15 + 2) << board.Log();
}

TEST(QbbsConfigForm, SaveWhereThereIsNoLogWritesTheConfigurationAndEndsWithTwo) {
  Board board;
  fs::create_directories(board.door_dir() + "nolog");
  const RunResult run = RunDoor(board, {"/c"}, "1nolog\\\rs");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(board.Config(), Crlf({"nolog\\", "", "", ""}));
  EXPECT_FALSE(fs::exists(board.door_dir() + "nolog/System.Log"));
  EXPECT_EQ(board.Log(), "");
}

TEST(QbbsConfigForm, QuitLeavesTheFileAndTheLogAlone) {
  Board board;
  const std::string before = board.Config();
  for (const char* keys : {"Q", "xq", "1Other\\\rQ"}) {
    const RunResult run = RunDoor(board, {"/C"}, keys);
    EXPECT_EQ(run.exit_code, 0) << keys;
    EXPECT_EQ(board.Config(), before) << keys;
    EXPECT_EQ(board.Log(), "") << keys;
  }
}

// ---- read back from tmux ----

class QbbsTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  // Natal-K in the door directory; the pane reports its exit code.
  std::unique_ptr<TmuxScreen> Start(const std::string& args, const std::string& extra_env = "",
                                    PaneSize size = {}) {
    const std::string command = "TERM=tmux-256color " + board_.DriveQ() + " " + extra_env +
                                ShellQuote(NatalKPath()) + " " + args;
    return std::make_unique<TmuxScreen>(board_.door_dir(), command, ExitReport::kOnScreen, size);
  }
  int ExitCode(TmuxScreen& screen) { return screen.WaitForExit(); }
  Board board_;
};

std::string Cells(const std::vector<TermCell>& row, int from, int to) {
  std::string text;
  for (int x = from; x <= to; ++x) text += row[static_cast<std::size_t>(x - 1)].glyph;
  return text;
}

// Every cell from..to in these colours.
void ExpectColours(const std::vector<TermCell>& row, int from, int to, int fg, int bg,
                   const std::string& what) {
  for (int x = from; x <= to; ++x) {
    const TermCell& cell = row[static_cast<std::size_t>(x - 1)];
    EXPECT_EQ(cell.fg, fg) << what << " column " << x;
    EXPECT_EQ(cell.bg, bg) << what << " column " << x;
  }
}

bool BarDrawn(const TmuxScreen& screen) {
  return screen.RowText(24).find("S=100") != std::string::npos;
}

TEST_F(QbbsTmux, StatusBarOfALocalCaller) {
  auto screen = Start("");
  ASSERT_TRUE(screen->WaitFor(BarDrawn));
  const auto rows = screen->Capture();
  EXPECT_EQ(Picture(rows, 24, 25),
            R"(Ann Lee                             Bergen, Norway             Local  S=100
(Ascii)
)");
  ExpectColours(rows[23], 1, 80, 97, 44, "row 24");
  ExpectColours(rows[24], 1, 80, 97, 44, "row 25");
  EXPECT_EQ(ExitCode(*screen), 0);
}

TEST_F(QbbsTmux, StatusBarOfA2400GraphicsCallerWantingAChat) {
  board_.DropFile("COM1", "2400 BAUD,N,8,1", "1", 60);
  board_.WriteQbbsFile("EXITINFO.BBS", ExitInfoRecord(1));
  // The caller's line is a pseudo-terminal whose far end this test holds.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string line = ptsname(master);
  auto screen = Start("", "NATAL_COM1=" + ShellQuote(line) + " ");
  ASSERT_TRUE(screen->WaitFor(BarDrawn));
  const auto rows = screen->Capture();
  EXPECT_EQ(Cells(rows[23], 1, 7), "Ann Lee");
  EXPECT_EQ(Cells(rows[23], 63, 80), "B=2400  S=100     ");
  EXPECT_EQ(Picture(rows, 25, 25), R"((Graphics)                          (Want-Chat)
)");
  ExpectColours(rows[23], 1, 80, 97, 44, "row 24");
  ExpectColours(rows[24], 1, 80, 97, 44, "row 25");
  EXPECT_EQ(ExitCode(*screen), 0);
  close(master);
}

// On a terminal of 24 rows the bar keeps to the last two, where the sysop
// sees it whole, want-chat included.
TEST_F(QbbsTmux, StatusBarOnTheLastTwoRowsOfA24RowTerminal) {
  board_.WriteQbbsFile("EXITINFO.BBS", ExitInfoRecord(1));
  auto screen = Start("", "", {80, 24});
  ASSERT_TRUE(screen->WaitFor([](const TmuxScreen& s) {
    return s.RowText(23).find("S=100") != std::string::npos;
  })) << screen->Screen();
  const auto rows = screen->Capture();
  EXPECT_EQ(Picture(rows, 23, 24),
            R"(Ann Lee                             Bergen, Norway             Local  S=100
(Ascii)                             (Want-Chat)
)");
  ExpectColours(rows[22], 1, 80, 97, 44, "row 23");
  ExpectColours(rows[23], 1, 80, 97, 44, "row 24");
  EXPECT_EQ(ExitCode(*screen), 0);
}

bool FormDrawn(const TmuxScreen& screen) {
  return screen.RowText(13).find("╛") != std::string::npos;
}

TEST_F(QbbsTmux, FormRowsAndColours) {
  auto screen = Start("/C");
  ASSERT_TRUE(screen->WaitFor(FormDrawn));
  const auto rows = screen->Capture();
  EXPECT_EQ(Picture(rows, 1, 13, 1, 78), kConfigFormPicture);
  ExpectColours(rows[0], 1, 78, 97, 40, "row 1");
  ExpectColours(rows[1], 4, 77, 97, 44, "title");
  ExpectColours(rows[4], 1, 39, 97, 40, "label 1");
  ExpectColours(rows[4], 40, 65, 97, 42, "field 1");
  ExpectColours(rows[4], 66, 78, 97, 40, "after field 1");
  ExpectColours(rows[6], 40, 41, 97, 42, "field 2");
  ExpectColours(rows[6], 42, 78, 97, 40, "after field 2");
  ExpectColours(rows[8], 40, 65, 97, 42, "field 3");
  ExpectColours(rows[11], 4, 77, 97, 44, "help");
  screen->Type("q");
  EXPECT_EQ(ExitCode(*screen), 0);
}

TEST_F(QbbsTmux, FormOnASmallTerminalSaysSoUntilResized) {
  auto screen = Start("/C", "", {80, 24});
  ASSERT_TRUE(screen->WaitFor([](const TmuxScreen& s) {
    return s.RowText(1).rfind("Natal-K needs an 80x25 terminal; this one is 80x24.", 0) == 0;
  })) << screen->Screen();
  screen->Type("1Q:\\\r");
  screen->Resize({80, 25});
  ASSERT_TRUE(screen->WaitFor(FormDrawn)) << screen->Screen();
  ASSERT_TRUE(screen->WaitFor([](const TmuxScreen& s) {
    return s.RowText(5).find(":Q:\\ ") != std::string::npos;
  })) << screen->Screen();
  screen->Type("q");
  EXPECT_EQ(ExitCode(*screen), 0);
}

// Ctrl-C in the form is Ctrl-Break, as in Natal-E: the terminal is
// restored, nothing is written.
TEST_F(QbbsTmux, CtrlCInTheFormEndsWith255AndWritesNothing) {
  const std::string before = board_.Config();
  auto screen = Start("/C");
  ASSERT_TRUE(screen->WaitFor(FormDrawn));
  screen->Type("1Elsewhere");
  ASSERT_TRUE(screen->WaitFor(
      [](const TmuxScreen& s) { return s.RowText(5).find("Elsewhere") != std::string::npos; }));
  screen->Press("C-c");
  EXPECT_EQ(ExitCode(*screen), 255) << screen->Screen();
  EXPECT_EQ(screen->modes(), "isig icanon echo");
  EXPECT_EQ(screen->Screen().find("VERSION"), std::string::npos) << screen->Screen();
  EXPECT_EQ(board_.Config(), before);
  EXPECT_EQ(board_.Log(), "");
}

TEST_F(QbbsTmux, TypedValuesAreSavedAndLogged) {
  auto screen = Start("/C");
  ASSERT_TRUE(screen->WaitFor(FormDrawn));
  screen->Type("1Q:\\\r2C7\r3Tmux BBS\r");
  ASSERT_TRUE(screen->WaitFor(
      [](const TmuxScreen& s) { return s.RowText(9).find("Tmux BBS") != std::string::npos; }));
  const auto rows = screen->Capture();
  EXPECT_EQ(Cells(rows[4], 40, 65), "Q:\\" + std::string(23, ' '));
  EXPECT_EQ(Cells(rows[6], 40, 41), "C7");
  EXPECT_EQ(Cells(rows[8], 40, 65), "Tmux BBS" + std::string(18, ' '));
  ExpectColours(rows[8], 40, 65, 97, 42, "typed field 3");
  screen->Type("S");
  EXPECT_EQ(ExitCode(*screen), 0);
  EXPECT_EQ(board_.Config(), Crlf({"Q:\\", "C7", "Tmux BBS", ""}));
  const std::string log = board_.Log();
  ASSERT_EQ(log.size(), 59u) << log;
  EXPECT_TRUE(IsStamp(log.substr(0, 15)));
  EXPECT_EQ(log.substr(15, 27), "  > \"NATAL-K.CFG\" fixed at ");
  EXPECT_EQ(log.substr(42), log.substr(0, 15) + "\r\n");
}

TEST_F(QbbsTmux, SaveAtOnceWritesEmptyLines) {
  // The empty path puts the log in the door's directory.
  board_.WriteDoorFile("System.Log", "");
  auto screen = Start("/C");
  ASSERT_TRUE(screen->WaitFor(FormDrawn));
  screen->Type("s");
  EXPECT_EQ(ExitCode(*screen), 0);
  EXPECT_EQ(board_.Config(), "\r\n\r\n\r\n\r\n");
  EXPECT_EQ(board_.ReadDoorFile("System.Log").size(), 59u);
  EXPECT_EQ(board_.Log(), "");
}

TEST_F(QbbsTmux, QuitLeavesTheFileAndTheLogAlone) {
  const std::string before = board_.Config();
  auto screen = Start("/C");
  ASSERT_TRUE(screen->WaitFor(FormDrawn));
  screen->Type("1Elsewhere\\\r");
  screen->Type("Q");
  EXPECT_EQ(ExitCode(*screen), 0);
  EXPECT_EQ(board_.Config(), before);
  EXPECT_EQ(board_.Log(), "");
}

TEST_F(QbbsTmux, FullFieldRingsTheBellAndKeepsItsText) {
  const std::string output = board_.root() + "/pane-output";
  auto screen = Start("/C");
  ASSERT_TRUE(screen->WaitFor(FormDrawn));
  screen->RecordOutput(output);
  screen->Type("2AB");
  ASSERT_TRUE(screen->WaitFor(
      [](const TmuxScreen& s) { return s.RowText(7).find(":AB") != std::string::npos; }));
  EXPECT_EQ(ReadAll(output).find('\a'), std::string::npos);
  screen->Type("Z");
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (ReadAll(output).find('\a') == std::string::npos && steady_clock::now() < deadline) {
    usleep(50000);
  }
  EXPECT_NE(ReadAll(output).find('\a'), std::string::npos);
  EXPECT_EQ(Cells(screen->Capture()[6], 39, 43), ":AB  ");
  screen->Type("\r1Q:\\\rS");
  EXPECT_EQ(ExitCode(*screen), 0);
  // The form tests no value: AB names no flag and is saved as typed.
  EXPECT_EQ(board_.Config(), Crlf({"Q:\\", "AB", "", ""}));
  EXPECT_EQ(screen->Screen().find("none of A1"), std::string::npos) << screen->Screen();
}

}  // namespace
}  // namespace natal::testing
