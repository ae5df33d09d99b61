// The caller on the door's own standard I/O leaves no local screen: the
// lines the door writes for the sysop alone must then still reach standard
// error, or the sysop never learns why the door ended.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

DoorOptions CallerOnStandardIo() {
  DoorOptions options;
  options.com = 0;
  options.env = {"NATAL_COM1=stdio"};
  return options;
}

TEST(StdioErrors, MissingConfigurationIsStillReported) {
  DoorBoard board;
  DoorProcess door(board, CallerOnStandardIo());
  EXPECT_EQ(door.WaitForExit(10s), 0);
  EXPECT_NE(door.LocalOutput().find(
                "`Natal-K.Cfg' is missing. Please rerun \"Natal-K /C\" to fix config"),
            std::string::npos)
      << door.LocalOutput();
}

TEST(StdioErrors, UnusableDataFileIsStillReported) {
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
