// A host that sends the door's standard output to /dev/null (or a log)
// still shows the sysop every line meant for the sysop alone, on standard
// error, and only once when both streams are the same file.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

struct ErrorCase {
  const char* what;
  void (*prepare)(DoorBoard& board);
  int exit_code;
  std::string line;  // the line, where it begins
};

void NoConfiguration(DoorBoard&) {}
void UnusableDirectory(DoorBoard& board) { board.WriteConfig(board.root() + "/nowhere/"); }
void NoSysInfo(DoorBoard& board) {
  board.WriteConfig();
  board.WriteDropFile(DropFile{.port = "COM0"});
}
void LastCallerNotAUser(DoorBoard& board) {
  board.WriteConfig();
  board.WriteHostFiles("Nobody Known", 0, {"Sysop"});
  board.WriteDropFile(DropFile{.port = "COM0"});
  board.WriteBirthdayFileWith("Ann Lee");
}

class SysopErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SysopErrors, ReachStandardErrorOnce) {
  const ErrorCase& c = GetParam();
  for (const bool output_to_null : {true, false}) {
    DoorBoard board;
    c.prepare(board);
    DoorOptions options;
    options.com = 0;
    options.piped_stdio = true;                        // standard output and error: one pipe ...
    options.standard_output_to_null = output_to_null;  // ... or output to /dev/null
    DoorProcess door(board, options);
    EXPECT_EQ(door.WaitForExit(30s), c.exit_code) << output_to_null;
    const std::string seen = door.LocalOutput();
    EXPECT_EQ(Count(seen, c.line), 1) << "standard output to /dev/null: " << output_to_null << "\n"
                                      << seen;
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

}  // namespace
}  // namespace natal::testing
