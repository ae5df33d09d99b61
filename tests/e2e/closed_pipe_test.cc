// Standard output or standard error a pipe whose reader has gone, as when
// the host's log reader died: no mode may die of SIGPIPE. A dead standard
// output is the write fault, reported on standard error with its number as
// exit code; a dead standard error only loses its copies of the sysop's lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

// For modes run on a board without files. With no Natal-K.Cfg written, a plain Natal-K start takes
// the missing configuration path, and /C starts from an empty form.
void Nothing(DoorBoard&) {}
void ConfigAndHostFiles(DoorBoard& board) {
  board.WriteConfig();
  board.WriteHostFiles();
}
// The two callers below differ only in the port written to the drop file: COM0 is a local caller,
// COM1 a remote one.
void WholeBoard(DoorBoard& board, const std::string& port) {
  ConfigAndHostFiles(board);
  board.WriteDropFile(DropFile{.port = port});
  board.WriteBirthdayFileWith("Ann Lee");  // known: no question is asked
}
void LocalCaller(DoorBoard& board) { WholeBoard(board, "COM0"); }
void RemoteCaller(DoorBoard& board) { WholeBoard(board, "COM1"); }
void DataFileOnly(DoorBoard& board) { board.WriteBirthdayFileWith("Ann Lee"); }
// The file is removed after LocalCaller has laid down the host's files; the other way round it
// could be written again. The door still logs the login but prints "Error occured", which
// DeadStandardError looks for.
void LocalCallerWithoutUsersFile(DoorBoard& board) {
  LocalCaller(board);
  std::filesystem::remove(board.qbbs_dir() + "USERS.BBS");
}

struct Mode {
  const char* what;
  bool editor;  // Natal-E, else Natal-K
  std::vector<std::string> args;
  // Called without a null check, and before the DoorProcess is made, so that the files are there
  // when the program starts.
  void (*prepare)(DoorBoard& board);
  int com = 0;  // a caller's line on COM1
};

// Piping both streams and killing one leaves LocalOutput with the text of the other: standard
// error in the first suite, standard output in the second.
DoorOptions OptionsFor(const Mode& mode, DoorOptions::DeadPipe dead) {
  DoorOptions options;
  options.program = mode.editor ? NatalEPath() : NatalKPath();
  options.args = mode.args;
  options.com = mode.com;
  options.piped_stdio = true;
  options.dead_pipe = dead;
  return options;
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Mode.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.what; }
// googletest takes only letters, digits and underscores in a test name and wants each one unique
// within its suite, which binds the choice of Mode::what.
std::string NameOf(const ::testing::TestParamInfo<Mode>& param_info) {
  return param_info.param.what;
}

class DeadStandardOutput : public ::testing::TestWithParam<Mode> {};

TEST_P(DeadStandardOutput, IsTheWriteFault) {
  const Mode& mode = GetParam();
  DoorBoard board;
  mode.prepare(board);
  DoorProcess door(board, OptionsFor(mode, DoorOptions::DeadPipe::kStandardOutput));
  EXPECT_EQ(door.WaitForExit(30s), 160);
  // Compared whole, so a second report or any other line on standard error fails too.
  EXPECT_EQ(door.LocalOutput(), "Runtime error 160: device write fault: standard output\n");
}

// missing_configuration ends with 160 here but with 0 in the suite below: the failed write decides
// the exit code, not the mode.
INSTANTIATE_TEST_SUITE_P(EveryMode, DeadStandardOutput,
                         ::testing::Values(Mode{"local_door_run", false, {}, LocalCaller},
                                           Mode{"remote_door_run", false, {}, RemoteCaller, 1},
                                           Mode{"flag_reset", false, {"ON"}, ConfigAndHostFiles},
                                           Mode{"configuration_form", false, {"/C"}, Nothing},
                                           Mode{"missing_configuration", false, {}, Nothing},
                                           Mode{"usage", false, {"--help"}, Nothing},
                                           Mode{"editor", true, {}, DataFileOnly},
                                           Mode{"editor_without_data_file", true, {}, Nothing},
                                           Mode{"editor_version", true, {"--version"}, Nothing}),
                         NameOf);

struct ErrorCopyCase {
  Mode mode;
  // Searched for within the output, so other text may stand around it.
  std::string output;     // what standard output holds
  std::string log_entry;  // SYSTEM.LOG's last entry, when there is one
};

void PrintTo(const ErrorCopyCase& c, std::ostream* out) { *out << c.mode.what; }

class DeadStandardError : public ::testing::TestWithParam<ErrorCopyCase> {};

TEST_P(DeadStandardError, OnlyLosesTheCopies) {
  const ErrorCopyCase& c = GetParam();
  DoorBoard board;
  c.mode.prepare(board);
  DoorProcess door(board, OptionsFor(c.mode, DoorOptions::DeadPipe::kStandardError));
  EXPECT_EQ(door.WaitForExit(30s), 0);
  EXPECT_NE(door.LocalOutput().find(c.output), std::string::npos) << door.LocalOutput();
  // An empty log_entry skips the check, as for missing_configuration, whose board has no host
  // files.
  if (!c.log_entry.empty()) {
    EXPECT_TRUE(board.ReadQbbsFile("SYSTEM.LOG").ends_with(c.log_entry))
        << board.ReadQbbsFile("SYSTEM.LOG");
  }
}

INSTANTIATE_TEST_SUITE_P(
    SysopLines, DeadStandardError,
    ::testing::Values(
        ErrorCopyCase{
            Mode{"local_caller_without_users_file", false, {}, LocalCallerWithoutUsersFile},
            "Error occured\r\n", "  > Ann Lee login Wickwell v4.35\r\n"},
        ErrorCopyCase{Mode{"missing_configuration", false, {}, Nothing},
                      "`Natal-K.Cfg' is missing. Please rerun \"Natal-K /C\" to fix config\r\n",
                      ""}),
    [](const ::testing::TestParamInfo<ErrorCopyCase>& param_info) {
      // NameOf takes a TestParamInfo of Mode, so this suite needs its own function to reach the
      // name inside the wrapped mode.
      return std::string(param_info.param.mode.what);
    });

}  // namespace
}  // namespace natal::testing
