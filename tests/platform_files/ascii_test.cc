#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/key.h"

namespace natal {
namespace {

TEST(CapitaliseName, Table) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"JOHN SMITH-JONES", "John Smith-Jones"},
      {"o'neil", "O'neil"},
      {"MCDONALD", "Mcdonald"},
      {" john", " John"},
      {"", ""},
      {"a", "A"},
      {"jean--PAUL  x", "Jean--Paul  X"},
      {"\x8e"
       "LAN",
       "\x8e"
       "lan"},  // letters above 127 have no case here
      {"1ST", "1st"},
  };
  for (const Case& c : cases) EXPECT_EQ(CapitaliseName(c.text), c.expected) << c.text;
}

TEST(UpperCase, OnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("c:\\qbbs\\Ab-z\x84"), "C:\\QBBS\\AB-Z\x84");
  // Menus fold their keys the same way; bytes above 127 stay.
  EXPECT_EQ(UpperCaseKey('q'), 'Q');
  EXPECT_EQ(UpperCaseKey('{'), '{');
  EXPECT_EQ(UpperCaseKey(0xE1), 0xE1);
}

TEST(SameIgnoringCase, Table) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"door32.sys", "DOOR32.SYS", true},
      {"All", "aLL", true},
      {"", "", true},
      {"ALL", "AL", false},
      {"@", "`", false},        // neighbours of the letters have no case
      {"\x84", "\x8e", false},  // nor have the CP437 letters
      {"[", "{", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace natal
