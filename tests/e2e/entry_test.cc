// The built Natal-K's entry: the mode dispatch, the missing configuration,
// and the QuickBBS directory taken from line 1 of Natal-K.Cfg. Standard
// output is a pipe here, so the local screen's text arrives as UTF-8.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ascii.h"
#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

struct DoorResult {
  int exit_code = -1;
  std::string output;
};

// Runs Natal-K in the board's door directory, with no caller's line,
// `keys` on standard input and `env` added to the environment; output and
// exit code come back.
DoorResult RunDoor(const DoorBoard& board, const std::vector<std::string>& args,
                   const std::string& keys = "", const std::vector<std::string>& env = {}) {
  DoorOptions options;
  options.args = args;
  options.com = 0;
  options.env = env;
  options.piped_stdio = true;
  options.standard_input = keys;
  DoorProcess door(board, options);
  DoorResult run;
  run.exit_code = door.WaitForExit(30s);
  run.output = door.LocalOutput();
  return run;
}

// A folder below the door's directory.
void MakeDoorFolder(const DoorBoard& board, const std::string& name) {
  std::filesystem::create_directories(board.door_dir() + name);
}

const std::string kMissingMessage =
    "\a`Natal-K.Cfg' is missing. Please rerun \"Natal-K /C\" to fix config\r\n";

TEST(DoorEntry, MissingConfigurationGivesTheBellTheMessageAndExitZero) {
  DoorBoard board;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"ON"}, {"on"}, {"On"}, {"oN"}, {"ONE"}, {"/X"}}) {
    const DoorResult run = RunDoor(board, args);
    EXPECT_EQ(run.exit_code, 0) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(run.output, kMissingMessage) << (args.empty() ? "" : args[0]);
  }
}

TEST(DoorEntry, ConfigurationFormRunsWithoutAConfigurationFile) {
  DoorBoard board;
  for (const std::string arg : {"/C", "/c"}) {
    const DoorResult run = RunDoor(board, {arg, "more", "words"}, "q");
    EXPECT_EQ(run.exit_code, 0) << arg;
    EXPECT_NE(run.output.find("Path of QuickBBS"), std::string::npos) << arg;
    EXPECT_EQ(run.output.find("is missing"), std::string::npos) << arg;
    EXPECT_FALSE(std::filesystem::exists(board.door_dir() + "Natal-K.Cfg")) << arg;
  }
}

TEST(DoorEntry, ADirectoryThatCannotBeEnteredEndsWithSixAndItsNameInCapitals) {
  DoorBoard board;
  board.WriteDoorFile("Natal-K.Cfg", "c:\\No\\Such\\Qbbs\\\r\nA1\r\nBBS\r\n\r\n");
  const DoorResult run = RunDoor(board, {}, "", {"NATAL_DRIVE_C=" + board.door_dir()});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.output.find("Cannot change to directory C:\\NO\\SUCH\\QBBS! Aborting...\r\n"), 0u)
      << run.output;
}

// As DOS showed it: in capitals and without the trailing slash, a host path
// too; the cause on standard error keeps the spelling.
TEST(DoorEntry, ALinuxPathWithItsTrailingSlashIsNamedWithoutItInCapitals) {
  DoorBoard board;
  board.WriteDoorFile("Natal-K.Cfg", board.root() + "/No/qbbs/\r\nA1\r\nBBS\r\n\r\n");
  const DoorResult run = RunDoor(board, {});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.output.find("Cannot change to directory " + UpperCase(board.root()) +
                            "/NO/QBBS! Aborting...\r\n"),
            0u)
      << run.output;
  EXPECT_NE(run.output.find(board.root() + "/No/qbbs does not exist"), std::string::npos)
      << run.output;
}

TEST(DoorEntry, AnUnmappedDriveCannotBeEntered) {
  DoorBoard board;
  board.WriteDoorFile("Natal-K.Cfg", "Q:\\\r\n");
  const DoorResult run = RunDoor(board, {}, "", {"NATAL_DRIVE_Q="});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.output.find("Cannot change to directory Q:! Aborting...\r\n"), 0u) << run.output;
}

// A usable directory without DORINFO1.DEF ends with 5 and no message: that
// tells a directory the door accepted from one it refused (6).
TEST(DoorEntry, QuickBbsDirectoryIsFoundThroughCaseAndDriveMapping) {
  struct Case {
    const char* what;
    const char* config_name;
    const char* line1;
    bool map_drive;
  };
  const Case cases[] = {
      {"mixed-case file names", "NATAL-K.CFG", "QBBS\\", false},
      {"directory in another case", "natal-k.cfg", "qbbs", false},
      {"drive-mapped path", "Natal-K.Cfg", "Q:\\", true},
      {"drive-mapped subdirectory", "Natal-K.Cfg", "Q:\\..\\QBBS\\", true},
  };
  for (const Case& c : cases) {
    DoorBoard board;
    board.WriteDoorFile(std::string(c.config_name), std::string(c.line1) + "\r\nA1\r\n");
    MakeDoorFolder(board, "QBBS");
    std::vector<std::string> env;
    if (c.map_drive) env.push_back("NATAL_DRIVE_Q=" + board.door_dir() + "QBBS");
    const DoorResult run = RunDoor(board, {}, "", env);
    EXPECT_EQ(run.exit_code, 5) << c.what;
    // Nothing on the screen; standard error (the same pipe here) says where.
    EXPECT_EQ(run.output, "DORINFO1.DEF not found: looked for " + board.door_dir() +
                              "QBBS/DORINFO1.DEF (the QuickBBS directory, line 1 of Natal-K.Cfg); "
                              "the BBS writes it there before it starts the door\n")
        << c.what;
  }
}

// Line 1 gives at most 79 characters: here they name an existing directory
// and the whole line does not. The directory is accepted (no exit 6); the
// drop file's name built from it is cut to 79 characters too, which leaves
// the directory itself, and opening that as a file is "access denied".
TEST(DoorEntry, OnlyTheFirst79CharactersOfLineOneAreTheDirectory) {
  DoorBoard board;
  const std::string directory = "q" + std::string(77, 'x');  // 78 characters
  MakeDoorFolder(board, directory);
  board.WriteDoorFile("Natal-K.Cfg", directory + "\\" + "spoilt\\beyond\\79\r\nA1\r\n");
  const DoorResult run = RunDoor(board, {});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.output.find("Cannot change"), std::string::npos);
  EXPECT_EQ(run.output.rfind("Runtime error 005: access denied: ", 0), 0u) << run.output;
}

// The caller on the door's own standard I/O leaves no local screen: the
// lines the door writes for the sysop alone must then still reach standard
// error, or the sysop never learns why the door ended.
DoorOptions CallerOnStandardIo() {
  DoorOptions options;
  options.com = 0;
  options.env = {"NATAL_COM1=stdio"};
  return options;
}

TEST(DoorEntryCallerOnStandardIo, MissingConfigurationIsStillReported) {
  DoorBoard board;
  DoorProcess door(board, CallerOnStandardIo());
  EXPECT_EQ(door.WaitForExit(10s), 0);
  EXPECT_NE(door.LocalOutput().find(
                "`Natal-K.Cfg' is missing. Please rerun \"Natal-K /C\" to fix config"),
            std::string::npos)
      << door.LocalOutput();
}

TEST(DoorEntryCallerOnStandardIo, UnusableDataFileIsStillReported) {
  DoorBoard board;
  board.WriteConfig();
  board.WriteHostFiles();
  board.WriteDropFile(DropFile{.port = "COM1"});
  std::filesystem::create_directory(board.door_dir() + "Natal-K.Dat");
  DoorProcess door(board, CallerOnStandardIo());
  EXPECT_EQ(door.WaitForExit(10s), 1);
  const std::string output = door.LocalOutput();
  EXPECT_NE(output.find("\u25A0 Error opening file Natal-K.Dat"), std::string::npos) << output;
  EXPECT_NE(output.find("\u25A0 Correct and rerun"), std::string::npos) << output;
}

}  // namespace
}  // namespace natal::testing
