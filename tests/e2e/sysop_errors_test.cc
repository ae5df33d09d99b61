// A host that sends the door's standard output to /dev/null (or a log)
// still shows the sysop every line meant for the sysop alone, on standard
// error, and only once when both streams are the same file.
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

// Each row pairs a way to prepare a fresh board with the exit code and the sysop's line that the
// run must then give.
struct ErrorCase {
  const char* what;
  void (*prepare)(DoorBoard& board);
  int exit_code;
  // It is counted as a substring, so the beginning is enough where a path or cause follows.
  std::string line;  // the line, where it begins
};

void NoConfiguration(DoorBoard&) {}
// The configured directory is never created below the board's root, so the run ends with 6.
void UnusableDirectory(DoorBoard& board) { board.WriteConfig(board.root() + "/nowhere/"); }
// The drop file is there but WriteHostFiles is not called, so the run gets past the drop file and
// fails on the next host file with run-time error 002.
void NoSysInfo(DoorBoard& board) {
  board.WriteConfig();
  board.WriteDropFile(DropFile{.port = "COM0"});
}
// The last caller is missing from the one-entry user list, so the flag cannot be cleared; the run
// still ends with 0.
void LastCallerNotAUser(DoorBoard& board) {
  board.WriteConfig();
  board.WriteHostFiles("Nobody Known", 0, {"Sysop"});
  board.WriteDropFile(DropFile{.port = "COM0"});
  board.WriteBirthdayFileWith("Ann Lee");
}

class SysopErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each case runs twice. With output to /dev/null, the pipe carries standard error alone and shows
// that the line gets there. With both streams on one pipe, a line written to each of them would be
// counted twice.
TEST_P(SysopErrors, ReachStandardErrorOnce) {
  const ErrorCase& c = GetParam();
  for (const bool output_to_null : {true, false}) {
    // A new board for each pass keeps files changed by the first run out of the second.
    DoorBoard board;
    c.prepare(board);
    DoorOptions options;
    options.com = 0;
    options.piped_stdio = true;                        // standard output and error: one pipe ...
    options.standard_output_to_null = output_to_null;  // ... or output to /dev/null
    DoorProcess door(board, options);
    EXPECT_EQ(door.WaitForExit(30s), c.exit_code) << output_to_null;
    const std::string seen = door.LocalOutput();
    // A count of 0 means the sysop was told nothing, and 2 means both streams carried the line.
    EXPECT_EQ(CountOf(seen, c.line), 1)
        << "standard output to /dev/null: " << output_to_null << "\n"
        << seen;
    // With a shared pipe the caller's screen text belongs in the output, so its absence can be
    // checked in this pass alone.
    if (output_to_null) {
      // Standard error holds the sysop's lines and nothing of the caller's.
      EXPECT_EQ(seen.find("Welcome"), std::string::npos) << seen;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Door, SysopErrors,
    ::testing::Values(
        ErrorCase{"run_time_error", NoSysInfo, 2, "Runtime error 002: file not found: "},
        ErrorCase{"missing_configuration", NoConfiguration, 0,
                  "`Natal-K.Cfg' is missing. Please rerun \"Natal-K /C\" to fix config"},
        ErrorCase{"directory_unusable", UnusableDirectory, 6, "Cannot change to directory "},
        ErrorCase{"flag_not_cleared", LastCallerNotAUser, 0, "Error occured"}),
    [](const ::testing::TestParamInfo<ErrorCase>& param_info) { return param_info.param.what; });

// Every failure the screen cannot explain says why on standard error: one
// line naming the file or setting and what to do, exactly once.
struct CauseCase {
  const char* what;
  // It runs before the program starts, and a later write in it can replace what FullBoard wrote.
  std::function<void(DoorBoard&)> prepare;
  std::vector<std::string> args;
  // Entries have the form NAME=value; NATAL_DRIVE_Q= leaves the drive without a mapping, as the
  // expected texts show.
  std::vector<std::string> env;
  std::string keys;  // standard input
  int exit_code;
  // All that standard error holds, the screen's text going to /dev/null.
  std::function<std::string(const DoorBoard&)> standard_error;
  // It comes last with a default, so that rows for Natal-K can leave it out; the editor's rows set
  // it to true.
  bool natal_e = false;
};

// A board whose door run gets as far as the flag: the caller on file, the
// last caller in USERS.BBS.
void FullBoard(DoorBoard& board, const std::string& flag = "A1") {
  board.WriteConfig("", flag);
  // Sysop is both the last caller and a user on file, so the flag lookup succeeds unless a case
  // rewrites or removes these files.
  board.WriteHostFiles("Sysop", 0, {"Sysop"});
  board.WriteDropFile(DropFile{.port = "COM0"});
  board.WriteBirthdayFileWith("Ann Lee");
}

const std::string kWhereFrom = " (the QuickBBS directory, line 1 of Natal-K.Cfg)";
// The text ends the line and so holds the newline, while kWhereFrom goes into the middle of one.
const std::string kServedWithout =
    "; the caller is served without it: no flag is cleared and the log lines go to Natal-K.Log "
    "(leave line 1 empty for a board without QuickBBS)\n";

// The expected text is a function of the board because most paths in it are known only once the
// test has built its board. The whole of standard error is compared, so a row must list every line
// in order, with its newlines.
const CauseCase kCauseCases[] = {
    {"no_dorinfo",
     [](DoorBoard& b) { b.WriteConfig(); },
     {},
     {},
     "",
     5,
     [](const DoorBoard& b) {
       return "DORINFO1.DEF not found: looked for " + b.qbbs_dir() + "DORINFO1.DEF" + kWhereFrom +
              "; the BBS writes it there before it starts the door\n";
     }},
    {"no_dorinfo_on_a_board_without_quick_bbs",
     [](DoorBoard& b) { b.WriteConfig("\r"); },
     {},
     {},
     "",
     5,
     [](const DoorBoard&) -> std::string {
       return "DORINFO1.DEF not found: line 1 of Natal-K.Cfg is empty, so the board has no "
              "QuickBBS directory; a host that writes its own drop file passes it with -D\n";
     }},
    {"unmapped_drive",
     [](DoorBoard& b) { b.WriteConfig("Q:\\"); },
     {},
     {"NATAL_DRIVE_Q="},
     "",
     6,
     [](const DoorBoard&) -> std::string {
       return "Cannot change to directory Q:! Aborting... the QuickBBS directory (line 1 of "
              "Natal-K.Cfg): drive Q: has no mapping: set NATAL_DRIVE_Q to the host directory "
              "that stands for it\n";
     }},
    {"host_path_in_capitals_on_screen_as_spelled_in_the_cause",
     [](DoorBoard& b) { b.WriteConfig(b.root() + "/No/Qbbs/"); },
     {},
     {},
     "",
     6,
     [](const DoorBoard& b) {
       // The screen's part is in capitals, but the cause keeps the spelling of the configuration,
       // since host paths can differ by case alone. Both drop the final slash: /No/Qbbs/ becomes
       // /NO/QBBS and then /No/Qbbs.
       return "Cannot change to directory " + UpperCase(b.root()) +
              "/NO/QBBS! Aborting... the QuickBBS directory (line 1 of Natal-K.Cfg): " + b.root() +
              "/No/Qbbs does not exist\n";
     }},
    {"run_time_error_on_unmapped_drive",
     [](DoorBoard& b) {
       b.WriteConfig();
       b.WriteDoorFile("Natal-K.Cfg", "Q:\\\r\nA1\r\n");
     },
     {"ON"},
     {"NATAL_DRIVE_Q="},
     "",
     3,
     [](const DoorBoard&) -> std::string {
       // The ON run fails when it needs SysInfo.BBS, so it ends with run-time error 003 and exit
       // code 3, where a door run with the same drive ends with 6.
       return "Runtime error 003: path not found: Q:\\SysInfo.BBS: drive Q: has no mapping: set "
              "NATAL_DRIVE_Q to the host directory that stands for it\n";
     }},
    {"flag_reset_on_a_board_without_quick_bbs",
     [](DoorBoard& b) { b.WriteConfig("\r"); },
     {"ON"},
     {},
     "",
     2,
     [](const DoorBoard&) -> std::string {
       // An empty directory leaves the bare name SysInfo.BBS, which gives error 002 rather than
       // 003.
       return "Runtime error 002: file not found: SysInfo.BBS: the board has no QuickBBS "
              "directory: line 1 of Natal-K.Cfg is empty, so there is no last caller to set a "
              "flag for\n";
     }},
    {"door_run_last_caller_not_a_user",
     [](DoorBoard& b) {
       FullBoard(b);
       // This must follow FullBoard, which makes Sysop the last caller; here the last caller is
       // not among the users.
       b.WriteHostFiles("Nobody Known", 0, {"Sysop"});
     },
     {},
     {},
     "",
     0,
     [](const DoorBoard& b) {
       return "Error occured: the last caller Nobody Known is not in USERS.BBS (" + b.qbbs_dir() +
              "USERS.BBS); flag A1 was not changed\n";
     }},
    {"flag_reset_without_users_bbs",
     [](DoorBoard& b) {
       FullBoard(b);
       // The file is removed after FullBoard has written it, so the missing USERS.BBS is the one
       // thing wrong with the board.
       std::filesystem::remove(b.qbbs_dir() + "USERS.BBS");
     },
     {"ON"},
     {},
     "",
     0,
     [](const DoorBoard& b) {
       return "Error occured: USERS.BBS not found: looked for " + b.qbbs_dir() +
              "USERS.BBS; flag A1 was not changed\n";
     }},
    {"flag_reset_names_no_flag",
     [](DoorBoard& b) { FullBoard(b, "a1"); },
     {"ON"},
     {},
     "",
     0,
     [](const DoorBoard&) -> std::string {
       // Flag names are matched by case: a1 is refused although A1 is valid. The run reports it
       // and still ends with 0.
       return "Natal-K ON set no flag: line 2 of Natal-K.Cfg, \"a1\", is none of A1 to D8; the "
              "name is shown and logged all the same; set a flag with Natal-K /C\n";
     }},
    {"door_run_names_no_flag",
     [](DoorBoard& b) { FullBoard(b, "E9"); },
     {},
     {},
     "",
     0,
     [](const DoorBoard&) -> std::string {
       // E9 lies outside the range in both letter and digit; the door run serves the caller and
       // ends with 0.
       return "line 2 of Natal-K.Cfg, \"E9\", is none of A1 to D8: no flag was cleared; set it "
              "with Natal-K /C\n";
     }},
    {"drop_file_run_with_a_missing_quick_bbs_directory",
     [](DoorBoard& b) {
       FullBoard(b);
       // The second configuration replaces the directory from FullBoard with one that does not
       // exist.
       b.WriteConfig(b.root() + "/Gone/");
       b.WriteDoorFile("drop.def", DropFileText(DropFile{.port = "COM0"}));
     },
     {"-D", "drop.def"},
     {},
     "",
     0,
     [](const DoorBoard& b) {
       // With -D the drop file does not come from the QuickBBS directory, so an unusable directory
       // costs the flag and the host's log but not the run: exit code 0 instead of 6.
       return "the QuickBBS directory (line 1 of Natal-K.Cfg) cannot be used: " + b.root() +
              "/Gone does not exist" + kServedWithout;
     }},
    {"drop_file_run_on_a_drive_without_mapping",
     [](DoorBoard& b) {
       FullBoard(b);
       b.WriteConfig("Q:\\");
       b.WriteDoorFile("drop.def", DropFileText(DropFile{.port = "COM0"}));
     },
     {"-D", "drop.def"},
     {"NATAL_DRIVE_Q="},
     "",
     0,
     [](const DoorBoard&) -> std::string {
       return "the QuickBBS directory (line 1 of Natal-K.Cfg) cannot be used: drive Q: has no "
              "mapping: set NATAL_DRIVE_Q to the host directory that stands for it" +
              kServedWithout;
     }},
    {"data_file_not_a_file",
     [](DoorBoard& b) {
       FullBoard(b);
       // FullBoard has written a regular file under this name, and create_directory does not
       // replace a file, so it has to go first.
       std::filesystem::remove(b.door_dir() + "Natal-K.Dat");
       std::filesystem::create_directory(b.door_dir() + "Natal-K.Dat");
     },
     {},
     {},
     "",
     1,
     [](const DoorBoard& b) {
       return "\u25A0 Error opening file Natal-K.Dat: " + b.door_dir() +
              "Natal-K.Dat is not a regular file\n\u25A0 Correct and rerun\n";
     }},
    {"saved_but_not_logged",
     [](DoorBoard& b) { std::filesystem::create_directory(b.door_dir() + "q"); },
     {"/C"},
     {},
     "1q/\rS",
     2,
     [](const DoorBoard&) -> std::string {
       // The keys set q/ as the directory and save. The directory exists but has no log file, so
       // the save succeeds and the logging after it ends the run with 2.
       return "Runtime error 002: file not found: q/System.Log: Natal-K.Cfg was saved, but its "
              "change was not logged: the door never creates SYSTEM.LOG; create an empty one "
              "there\n";
     }},
    {"ignored_arguments_and_the_run_goes_on",
     [](DoorBoard& b) { FullBoard(b); },
     {"ON", "--config", "x", "-C", "-C", "-D", "-x"},
     {},
     "",
     0,
     [](const DoorBoard&) -> std::string {
       // Seven arguments give two lines: --config and -C are named, the second -C is not repeated,
       // and nothing is said of ON, x, -D or -x.
       return "Natal-K ignored the argument --config: it is no option of Natal-K (see Natal-K "
              "--help)\nNatal-K ignored the argument -C: it is no option of Natal-K (see Natal-K "
              "--help)\n";
     }},
    {"ignored_argument_before_the_missing_configuration",
     [](DoorBoard&) {},
     {"-C"},
     {},
     "",
     0,
     [](const DoorBoard&) -> std::string {
       // The ignored argument is reported first, before the run stops at the missing
       // configuration.
       return "Natal-K ignored the argument -C: it is no option of Natal-K (see Natal-K "
              "--help)\n`Natal-K.Cfg' is missing. Please rerun \"Natal-K /C\" to fix config\n";
     }},
    {"editor_data_file_missing",
     [](DoorBoard&) {},
     {},
     {},
     "",
     1,
     [](const DoorBoard& b) {
       // The editor does not create the data file itself; it ends with 1 and tells how to get one.
       return b.door_dir() +
              "Natal-K.Dat does not exist: the first door run creates it (or : > Natal-K.Dat "
              "starts an empty one)\n";
     },
     true},
    {"editor_data_file_not_a_file",
     [](DoorBoard& b) { std::filesystem::create_directory(b.door_dir() + "NATAL-K.DAT"); },
     {},
     {},
     "",
     1,
     [](const DoorBoard& b) { return b.door_dir() + "NATAL-K.DAT is not a regular file\n"; },
     true},
};

class SysopCauses : public ::testing::TestWithParam<CauseCase> {};

// Sends the screen to /dev/null and requires standard error to equal the row's text exactly, so a
// repeated, extra or missing line fails.
TEST_P(SysopCauses, ReachStandardErrorOnceNamingWhatToMend) {
  const CauseCase& c = GetParam();
  DoorBoard board;
  c.prepare(board);
  DoorOptions options;
  options.program = c.natal_e ? NatalEPath() : "";
  options.args = c.args;
  options.env = c.env;
  options.com = 0;
  options.piped_stdio = true;
  options.standard_input = c.keys;
  // Without this the screen's text would be in the same pipe and the exact comparison below could
  // not hold.
  options.standard_output_to_null = true;
  DoorProcess door(board, options);
  EXPECT_EQ(door.WaitForExit(30s), c.exit_code);
  EXPECT_EQ(door.LocalOutput(), c.standard_error(board));
}

INSTANTIATE_TEST_SUITE_P(Programs, SysopCauses, ::testing::ValuesIn(kCauseCases),
                         [](const ::testing::TestParamInfo<CauseCase>& param_info) {
                           // GoogleTest builds the test's name from this, so each value must be
                           // unique and hold letters, digits and underscores alone.
                           return param_info.param.what;
                         });

// A Natal-K.Dat the door's user may read but not write: the door and the
// editor both say so, whatever their screens say.
TEST(SysopCausesAsNobody, ADataFileThatCannotBeWrittenSaysSo) {
  for (const bool natal_e : {false, true}) {
    DoorBoard board;
    FullBoard(board, "");  // no flag: USERS.BBS is not the door's to write either
    // Mode 0444 replaces the old permissions, so even the file's owner may not write. It must be
    // set after FullBoard has written the file.
    std::filesystem::permissions(board.door_dir() + "Natal-K.Dat",
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read);
    DoorOptions options;
    options.program = natal_e ? NatalEPath() : "";
    options.com = 0;
    options.as_nobody = true;  // root writes whatever the mode
    options.piped_stdio = true;
    options.standard_output_to_null = true;
    DoorProcess door(board, options);
    // This has to come before the checks, since a door that could not be started as that user has
    // no result to judge; the skip leaves the whole test, not just this pass.
    if (!door.skip_reason().empty()) GTEST_SKIP() << door.skip_reason();
    EXPECT_EQ(door.WaitForExit(30s), 1) << natal_e;
    // Run as root, the test expects the program to run as nobody; otherwise it expects the
    // tester's own user name in the message.
    const std::string user = geteuid() == 0 ? "nobody" : getpwuid(geteuid())->pw_name;
    const std::string told = board.door_dir() + "Natal-K.Dat cannot be written by user " + user +
                             ": chown " + user + " " + board.door_dir() +
                             "Natal-K.Dat, or give that user write access to it";
    // The editor prints the cause as a line of its own, while Natal-K puts it between its two
    // screen lines.
    EXPECT_EQ(door.LocalOutput(), natal_e ? told + "\n"
                                          : "\u25A0 Error opening file Natal-K.Dat: " + told +
                                                "\n\u25A0 Correct and "
                                                "rerun\n")
        << natal_e;
  }
}

// Standard error the terminal that shows the screen: the cause comes once,
// after the screen's own lines, which are not repeated.
TEST(SysopCausesOnTheTerminal, ComeOnceAfterTheScreen) {
  // piped_stdio is left unset here, so screen and standard error arrive together on the terminal.
  DoorBoard board;
  board.WriteConfig("Q:\\");
  DoorOptions options;
  options.com = 0;
  DoorProcess door(board, options);
  EXPECT_EQ(door.WaitForExit(30s), 6);
  const std::string seen = door.LocalOutput();
  EXPECT_EQ(CountOf(seen, "Cannot change to directory Q:! Aborting..."), 1) << seen;
  // The cause ends in a carriage return and a newline because the terminal turns each newline into
  // that pair.
  const std::string cause =
      "the QuickBBS directory (line 1 of Natal-K.Cfg): drive Q: has no mapping: set "
      "NATAL_DRIVE_Q to the host directory that stands for it\r\n";
  EXPECT_EQ(CountOf(seen, cause), 1) << seen;
  // A missing cause would give npos and pass this comparison, so the count above is what proves
  // that it is there.
  EXPECT_GT(seen.find(cause), seen.find("Cannot change to directory")) << seen;
}

}  // namespace
}  // namespace natal::testing
