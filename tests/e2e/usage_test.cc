// --help, -h and --version of the built programs: the text on standard
// output, exit code 0, and not one file of the board touched.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/board_snapshot.h"
#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

// Each row is one program, one option and the text its output must begin with.
struct InformationCase {
  const char* program;  // "Natal-K" or "Natal-E"
  const char* argument;
  const char* starts_with;
};

class Information : public ::testing::TestWithParam<InformationCase> {};

// Runs the option on a complete board, where an ordinary run would have files to change, and
// compares snapshots from before and after.
TEST_P(Information, GoesToStandardOutputAndTouchesNoFile) {
  const InformationCase& c = GetParam();
  DoorBoard board;
  board.WriteConfig();
  board.WriteHostFiles("Sysop", 0, {"Sysop"});
  board.WriteDropFile(DropFile{.port = "COM0"});
  board.WriteBirthdayFileWith("Ann Lee");
  const auto before = Snapshot(board);
  std::this_thread::sleep_for(20ms);  // so a write would show in the times

  DoorOptions options;
  // The conversion to std::string makes this compare the text; two const char pointers would be
  // compared by address.
  options.program = std::string(c.program) == "Natal-K" ? NatalKPath() : NatalEPath();
  options.args = {c.argument};
  options.com = 0;
  options.piped_stdio = true;
  DoorProcess door(board, options);
  EXPECT_EQ(door.WaitForExit(10s), 0);
  const std::string output = door.LocalOutput();
  // Standard output and error share one pipe, so a message ahead of the text fails this too.
  EXPECT_TRUE(output.starts_with(c.starts_with)) << output;
  // An escape character would mean that screen control sequences were mixed into the plain text.
  EXPECT_EQ(output.find('\x1B'), std::string::npos);
  EXPECT_EQ(Snapshot(board), before);
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, Information,
    ::testing::Values(InformationCase{"Natal-K", "--help", "Usage: Natal-K "},
                      InformationCase{"Natal-K", "-h", "Usage: Natal-K "},
                      InformationCase{"Natal-K", "--version", "Natal-K 4.35\n"},
                      InformationCase{"Natal-E", "--help", "Usage: Natal-E "},
                      InformationCase{"Natal-E", "-h", "Usage: Natal-E "},
                      InformationCase{"Natal-E", "--version", "Natal-E 4.0\n"}),
    [](const ::testing::TestParamInfo<InformationCase>& param_info) {
      // GoogleTest names may not contain hyphens, so Natal-K with --help becomes Natal_K__help.
      std::string name = std::string(param_info.param.program) + param_info.param.argument;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// The board has no configuration written to it, so this also shows that --help works before
// Natal-K is set up.
TEST(Information, UsageNamesTheModesTheSettingsAndTheManualPage) {
  DoorBoard board;
  DoorOptions options;
  options.args = {"--help"};
  options.com = 0;
  options.piped_stdio = true;
  DoorProcess door(board, options);
  EXPECT_EQ(door.WaitForExit(10s), 0);
  const std::string usage = door.LocalOutput();
  for (const char* part : {"-D PATH", "/C", " ON ", "DOOR32.SYS", "NATAL_COM1", "telnet:N", "stdio",
                           "NATAL_DRIVE_X", "man Natal-K", "--bulletin DIR", "BIRTHDAY.ANS"}) {
    // EXPECT lets the loop go on, so one run reports every part that is missing.
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace natal::testing
