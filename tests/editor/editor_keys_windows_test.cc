// Keys the editor must not misread, the widths of its text windows, the
// record number's trailing blanks and the line template kept between forms.
#include <gtest/gtest.h>

#include <string>

#include "tests/editor/editor_fixture.h"

namespace natal::testing {
namespace {

using namespace std::string_literals;
using EditorKeysWindowsTest = EditorSession;

// An extended key is 0 and its scan code; many scan codes are letters the
// editor answers to (F10 68 'D', PgDn 81 'Q', Del 83 'S', F7 65 'A', Alt-N
// 49 '1'). Read whole, none of them acts.
TEST_F(EditorKeysWindowsTest, ExtendedKeysAreNeverCommandsAnswersOrDigits) {
  struct Case {
    std::string keys;
    int code;
    std::string data;  // the file after the run
  } cases[] = {
      {"\0Dq"s, 0, kAnn + kBob},                  // F10 is not Delete
      {"\0Q"s, 255, kAnn + kBob},                 // PgDn is not Quit
      {"aNew\r010101\0S\0A"s, 255, kAnn + kBob},  // Del, F7: no answer
      {"aNew\r010101\0S\0Asq"s, 0, kAnn + kBob + "\x03New"s + kBob.substr(4, 32) + "\x01\x01\x01"},
      {"aNew\r\0"
       "1"
       "020304sq"s,
       0, kAnn + kBob + "\x03New"s + kBob.substr(4, 32) + "\x02\x03\x04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteData(kAnn + kBob);
    EXPECT_EQ(Run(c.keys), c.code);
    EXPECT_EQ(Data(), c.data);
  }
  // Still waiting on the selection, nothing echoed there.
  WriteData(kAnn + kBob);
  ASSERT_EQ(Run("aNew\r010101\0S\0A"s), 255);
  EXPECT_EQ(Text(28, 20, 1), " ");
}

// After the end-of-file message the full-screen window is 79 columns wide,
// so the clear on Q leaves column 80 in the colours the layout gave it.
TEST_F(EditorKeysWindowsTest, WindowAfterTheEndOfFileMessageIs79Columns) {
  WriteData(kAnn);
  ASSERT_EQ(Run("nxq"), 0);
  EXPECT_EQ(Attr(79, 24), attr::kWhiteOnCyan);
  EXPECT_EQ(Attr(80, 1), attr::kLightGreyOnBlack);
  EXPECT_EQ(Attr(80, 3), attr::kWhiteOnBlue);
  EXPECT_EQ(Attr(80, 12), attr::kBlackOnCyan);
  EXPECT_EQ(Attr(80, 24), attr::kWhiteOnBlue);
}

// The form's rows are cleared in the window in force: 79 columns after an
// append, all 80 after the duplicate message (whose colours are in force).
TEST_F(EditorKeysWindowsTest, FormIsClearedIn79Or80Columns) {
  WriteData(kAnn);
  ASSERT_EQ(Run("aNew\r010101s"), 255);
  for (int y = 17; y <= 21; ++y) {
    EXPECT_EQ(Attr(79, y), attr::kWhiteOnCyan) << y;
    EXPECT_EQ(Attr(80, y), attr::kBlackOnCyan) << y;
  }
  ASSERT_EQ(Run("aAnn Archer\r010101sx"), 255);
  for (int y = 17; y <= 21; ++y) {
    EXPECT_EQ(Attr(80, y), attr::kBlinkLightRedOnCyan) << y;
  }
}

// Two blanks follow the number, so a shorter number leaves no digit behind.
TEST_F(EditorKeysWindowsTest, ShorterRecordNumberErasesTheLongerOne) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += RecordBytes("User " + std::to_string(i), 1, 1, 1);
  WriteData(ten);
  ASSERT_EQ(Run("l"), 255);
  EXPECT_EQ(Text(60, 12, 4), "10  ");
  ASSERT_EQ(Run("lp"), 255);
  EXPECT_EQ(Text(60, 12, 4), "9   ");
}

// The name line's template is the line typed on the previous form, also
// one that was aborted.
TEST_F(EditorKeysWindowsTest, NameTemplateIsThePreviousFormsLine) {
  struct Case {
    std::string recall;  // the keys on the second form's name line
    std::string name;
  } cases[] = {
      {"\x06", "Zed Zulu"},
      {"\x04\x04", "Ze"},
      {"X\x06", "Xed Zulu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteData(kAnn);
    ASSERT_EQ(Run("aZed Zulu\r010101a"
                  "a" +
                  c.recall + "\r020202sq"),
              0);
    EXPECT_EQ(Data(), kAnn + static_cast<char>(c.name.size()) + c.name +
                          kAnn.substr(1 + c.name.size(), 35 - c.name.size()) + "\x02\x02\x02");
  }
}

}  // namespace
}  // namespace natal::testing
