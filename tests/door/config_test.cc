#include "door/config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "platform/program_exit.h"
#include "tests/door/door_fixture.h"

namespace natal::testing {
namespace {

TEST(ReadConfigLines, EachLineWithItsOwnLimit) {
  ScopedTempDir dir;
  const std::string long_path = "C:\\" + std::string(90, 'Q') + "\\";
  dir.WriteFile("natal-k.cfg", long_path + "\r\nA1 \r\nMy BBS\r\n\r\n");
  EXPECT_EQ(ReadConfigLines({config_limit::kRunSequencePath}),
            std::vector<std::string>{long_path.substr(0, 79)});
  EXPECT_EQ(ReadConfigLines({config_limit::kPath, config_limit::kFlagForWelcome}),
            (std::vector<std::string>{long_path, "A1 "}));
  // A shorter file: the missing lines are empty.
  dir.WriteFile("natal-k.cfg", "C:\\QBBS\\");
  EXPECT_EQ(ReadConfigLines({config_limit::kPath, config_limit::kFlag}),
            (std::vector<std::string>{"C:\\QBBS\\", ""}));
}

TEST(ReadConfigLines, MissingFileIsARunTimeError) {
  ScopedTempDir dir;
  try {
    ReadConfigLines({config_limit::kPath});
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), dos_error::kFileNotFound);
  }
}

using ConfigLineTest = DoorFixture;

// Outside a door run (the /C form, the flag reset) each line is read from
// disk, with its reader's own limit.
TEST_F(ConfigLineTest, EachLineWithItsOwnLimitFromDisk) {
  const std::string long_path = "C:\\" + std::string(300, 'Q') + "\\";
  dir_.WriteFile("Natal-K.Cfg", long_path + "\r\nA1 \r\nMy BBS\r\n\r\n");
  EXPECT_EQ(ConfigLine(run_, 1, config_limit::kRunSequencePath), long_path.substr(0, 79));
  EXPECT_EQ(ConfigLine(run_, 1, config_limit::kPath), long_path.substr(0, 255));
  EXPECT_EQ(ConfigLine(run_, 2, config_limit::kFlagForWelcome), "A1 ");
  // A shorter file: the missing lines are empty.
  dir_.WriteFile("Natal-K.Cfg", "C:\\QBBS\\");
  EXPECT_EQ(ConfigLine(run_, 1, config_limit::kPath), "C:\\QBBS\\");
  EXPECT_EQ(ConfigLine(run_, 2, config_limit::kFlag), "");
}

// A door run's readers cut their lines from the run's one reading at its
// start, also after the file changed on disk.
TEST_F(ConfigLineTest, ADoorRunsReadersTakeTheRunsOneReading) {
  const std::string long_path = "C:\\" + std::string(300, 'Q') + "\\";
  run_.config_lines = {long_path.substr(0, config_limit::kLongest), "A1 and more"};
  dir_.WriteFile("Natal-K.Cfg", "D:\\\r\nB2\r\n");
  EXPECT_EQ(ConfigLine(run_, 1, config_limit::kRunSequencePath), long_path.substr(0, 79));
  EXPECT_EQ(ConfigLine(run_, 1, config_limit::kPath), long_path.substr(0, 255));
  EXPECT_EQ(ConfigLine(run_, 2, config_limit::kFlagForWelcome), "A1 and m");
  EXPECT_EQ(ConfigLine(run_, 2, config_limit::kFlag), "A1 and more");
}

TEST_F(ConfigLineTest, MissingFileIsARunTimeError) {
  std::remove((dir_.path() + "/Natal-K.Cfg").c_str());
  try {
    ConfigLine(run_, 1, config_limit::kPath);
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), dos_error::kFileNotFound);
  }
}

}  // namespace
}  // namespace natal::testing
