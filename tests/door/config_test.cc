/*
 * Checks that ReadConfigLines returns one string per limit passed, cut to that limit, and reports
 * a missing file as an error.
 */
#include "door/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_exit.h"
#include "tests/support/fakes.h"

namespace natal::testing {
namespace {

TEST(ReadConfigLines, EachLineWithItsOwnLimit) {
  ScopedTempDir dir;
  // 3 + 90 + 1 = 94 characters: more than the 79 the first limit keeps, yet kPath lets the whole
  // line through.
  const std::string long_path = "C:\\" + std::string(90, 'Q') + "\\";
  dir.WriteFile("natal-k.cfg", long_path + "\r\nA1 \r\nMy BBS\r\n\r\n");
  EXPECT_EQ(ReadConfigLines({config_limit::kRunSequencePath}),
            std::vector<std::string>{long_path.substr(0, 79)});
  EXPECT_EQ(ReadConfigLines({config_limit::kPath, config_limit::kFlagForWelcome}),
            (std::vector<std::string>{long_path, "A1 "}));
  // A shorter file: the missing lines are empty.
  dir.WriteFile("natal-k.cfg", "C:\\QBBS\\");
  // The only line has no line end and must still be read whole.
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

}  // namespace
}  // namespace natal::testing
