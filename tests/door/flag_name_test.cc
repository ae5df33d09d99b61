/*
 * Checks the numbering of flag names: A1 to A8 give 1 to 8, B1 goes on with 9 and D8 ends at 32.
 */
#include "door/flag_name.h"

#include <gtest/gtest.h>

#include <string>

namespace natal {
namespace {

TEST(FlagNameTest, TheThirtyTwoNamesGiveOneToThirtyTwo) {
  int expected = 1;
  for (char set : std::string("ABCD")) {
    for (char digit = '1'; digit <= '8'; ++digit) {
      const std::string name{set, digit};
      EXPECT_EQ(FlagName(name), expected) << name;
      ++expected;
    }
  }
}

TEST(FlagNameTest, EverythingElseNamesNoFlag) {
  // Blanks and a carriage return are not trimmed, so "A1 " names nothing.
  for (const char* text :
       {"", "A", "a1", "d8", "A1 ", " A1", "A0", "A9", "E1", "@1", "AA", "A10", "1A", "B3\r"}) {
    EXPECT_FALSE(FlagName(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace natal
