// The start, the fixed screen, the record row, the command keys and the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/editor_screen.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/console_reading.h"
#include "tests/support/screen_picture.h"

namespace natal::testing {
namespace {

using namespace std::string_literals;
using EditorScreenTest = EditorSession;

TEST_F(EditorScreenTest, StartScreenRowsAndColours) {
  WriteData(kAnn + kBob);
  ASSERT_EQ(Run(""), 255);  // keys ran out at the first command

  // Row 1 blank; the title box within 79 columns; no choice shown on row 15
  // before the first command.
  EXPECT_EQ(Picture(Screen(), 1, 25), R"(
   Wickwell Editor  v4.0     ╔════════════════════════════════════════════════╗
                             ║            Birthday file of Natal-K            ║
                             ╚════════════════════════════════════════════════╝





UserName                            BirthDate
--------------------------          --------------
Ann Archer                           7/ 3/65               1











   A)dd    E)dit    D)elete    F)irst    L)ast    N)ext    P)revious    Q)uit

)");
  // Row 1: one space in the start-up colours.
  EXPECT_EQ(Attr(1, 1), attr::kLightGreyOnBlack);
  EXPECT_EQ(Attr(80, 1), attr::kLightGreyOnBlack);
  // The title box, white on blue across the whole width.
  for (int y = 2; y <= 4; ++y) {
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(Attr(x, y), attr::kWhiteOnBlue) << x << "," << y;
  }
  for (int y = 5; y <= 23; ++y) {
    EXPECT_EQ(Attr(80, y), attr::kBlackOnCyan) << "row " << y;
  }
  EXPECT_EQ(Attr(1, 10), attr::kBlackOnCyan);
  for (int x = 1; x <= 80; ++x) {
    ASSERT_EQ(Attr(x, 24), attr::kWhiteOnBlue);
    ASSERT_EQ(Attr(x, 25), attr::kWhiteOnBlue);
  }
  // The first record, numbered 1, white on cyan.
  EXPECT_EQ(RecordRow(), "Ann Archer| 7/ 3/65|1");
  EXPECT_EQ(Attr(1, 12), attr::kWhiteOnCyan);
  EXPECT_EQ(Attr(60, 12), attr::kWhiteOnCyan);
  EXPECT_EQ(TextAttr(Screen()), attr::kWhiteOnCyan);
}

TEST_F(EditorScreenTest, DateTextTable) {
  struct Case {
    int day, month, year;
    const char* text;
  } cases[] = {
      {7, 3, 65, " 7/ 3/65"},     {1, 12, 5, " 1/12/ 5"},  {99, 99, 99, "99/99/99"},
      {0, 0, 0, " 0/ 0/ 0"},      {-5, 10, 0, "-5/10/ 0"}, {-12, 100, 127, "-1/10/12"},
      {-128, 39, 19, "-1/39/19"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateText(static_cast<std::int8_t>(c.day), static_cast<std::int8_t>(c.month),
                       static_cast<std::int8_t>(c.year)),
              c.text);
  }
}

TEST_F(EditorScreenTest, SignedDateBytesShowOnTheRecordRow) {
  WriteData(RecordBytes("Odd", -3, 100, 120));
  ASSERT_EQ(Run(""), 255);
  EXPECT_EQ(RecordRow(), "Odd|-3/10/12|1");
}

TEST_F(EditorScreenTest, LowerCaseCommandsActAndShowUpperCase) {
  struct Case {
    const char* keys;
    const char* row;
    char choice;
  } cases[] = {
      {"l", "Cyd Charisse Long|24/12/40|3", 'L'}, {"n", "Bob Two| 1/12/ 5|2", 'N'},
      {"lf", "Ann Archer| 7/ 3/65|1", 'F'},       {"lp", "Bob Two| 1/12/ 5|2", 'P'},
      {"N", "Bob Two| 1/12/ 5|2", 'N'},
  };
  WriteData(kAnn + kBob + kCyd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(Run(c.keys), 255);
    EXPECT_EQ(RecordRow(), c.row);
    EXPECT_EQ(Text(50, 15, 15), std::string(" Your Choice :") + c.choice);
    EXPECT_EQ(Attr(64, 15), attr::kWhiteOnCyan);
  }
}

TEST_F(EditorScreenTest, OtherKeysLeaveTheScreenUnchanged) {
  WriteData(kAnn + kBob);
  ASSERT_EQ(Run(""), 255);
  const std::vector<Cell> before = Cells();
  // Letters, digits, Enter, Esc, and the extended Up and Down arrows, whose
  // scan codes 72 and 80 are 'H' and 'P'.
  ASSERT_EQ(Run(std::string("xz1\r\x1b\0H\0P", 9)), 255);
  EXPECT_TRUE(before == Cells());
  EXPECT_EQ(Data(), kAnn + kBob);
}

TEST_F(EditorScreenTest, QuitClearsInWhiteOnCyanAndKeepsTheFile) {
  WriteData(kAnn + kBob);
  EXPECT_EQ(Run("nq"), 0);
  for (int y = 1; y <= 25; ++y) {
    EXPECT_EQ(Row(y), std::string(80, ' '));
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(Attr(x, y), attr::kWhiteOnCyan) << x << "," << y;
  }
  EXPECT_EQ(Data(), kAnn + kBob);
}

TEST_F(EditorScreenTest, NextAtTheEndShowsTheMessageUntilAKey) {
  WriteData(kAnn);
  ASSERT_EQ(Run("n"), 255);  // waiting on the message
  EXPECT_EQ(Text(1, 23, 34), "No More Name..... Press Any Key...");
  EXPECT_EQ(Attr(1, 23), attr::kBlinkYellowOnCyan);
  EXPECT_EQ(RecordRow(), "Ann Archer| 7/ 3/65|1");

  ASSERT_EQ(Run("nz"), 255);  // any key ends the message
  EXPECT_EQ(Row(23), std::string(80, ' '));
  EXPECT_EQ(Attr(1, 23), attr::kBlinkYellowOnCyan);  // cleared in the colours in force
}

TEST_F(EditorScreenTest, NextAtTheEndKeepsTheCurrentRecord) {
  WriteData(kAnn + kBob);
  ASSERT_EQ(Run("nnxp"), 255);
  EXPECT_EQ(Row(23), std::string(80, ' '));
  // The record before Bob is shown: the end-of-file message moved nothing.
  EXPECT_EQ(RecordRow(), "Ann Archer| 7/ 3/65|1");
}

TEST_F(EditorScreenTest, PreviousAtTheFirstRecordShowsItAgain) {
  WriteData(kAnn + kBob);
  ASSERT_EQ(Run("pp"), 255);
  EXPECT_EQ(RecordRow(), "Ann Archer| 7/ 3/65|1");
}

TEST_F(EditorScreenTest, MissingFileGivesTheMessageAndNothingElse) {
  ASSERT_FALSE(dir_.Exists(kDataFile));
  EXPECT_EQ(Run("q"), 1);
  EXPECT_EQ(Row(1).substr(0, 27), "File Natal-k.dat not found ");
  EXPECT_EQ(Screen().cursor_x(), 1);
  EXPECT_EQ(Screen().cursor_y(), 3);  // the message line, then one empty line
  for (int y = 2; y <= 25; ++y) EXPECT_EQ(Row(y), std::string(80, ' '));
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(Attr(x, y), attr::kLightGreyOnBlack);
  }
  EXPECT_FALSE(dir_.Exists(kDataFile));
  EXPECT_FALSE(dir_.Exists("Natal-k.dat"));
}

TEST_F(EditorScreenTest, DirectoryInPlaceOfTheFileDoesNotOpen) {
  // Holds as root too, where file modes would not stop the open.
  std::filesystem::create_directory(std::filesystem::path(dir_.path()) / "Natal-k.dat");
  EXPECT_EQ(Run("q"), 1);
  EXPECT_EQ(Row(1).substr(0, 26), "File Natal-k.dat not found");
}

TEST_F(EditorScreenTest, EmptyFileShowsTheMessageThenAnEmptyRecordRow) {
  WriteData("");
  ASSERT_EQ(Run(""), 255);  // waiting on the message at the start
  EXPECT_EQ(Text(1, 23, 34), "No More Name..... Press Any Key...");

  ASSERT_EQ(Run("x"), 255);
  EXPECT_EQ(Row(23), std::string(80, ' '));
  // The empty record: no name, the date 0/0/0, number 0.
  EXPECT_EQ(Picture(Screen(), 12, 12),
            R"(                                     0/ 0/ 0               0
)");
}

// An extended key is 0 and its scan code; many scan codes are letters the
// editor answers to (F10 68 'D', PgDn 81 'Q', Del 83 'S', F7 65 'A', Alt-N
// 49 '1'). Read whole, none of them acts.
TEST_F(EditorScreenTest, ExtendedKeysAreNeverCommandsAnswersOrDigits) {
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
TEST_F(EditorScreenTest, WindowAfterTheEndOfFileMessageIs79Columns) {
  WriteData(kAnn);
  ASSERT_EQ(Run("nxq"), 0);
  EXPECT_EQ(Attr(79, 24), attr::kWhiteOnCyan);
  EXPECT_EQ(Attr(80, 1), attr::kLightGreyOnBlack);
  EXPECT_EQ(Attr(80, 3), attr::kWhiteOnBlue);
  EXPECT_EQ(Attr(80, 12), attr::kBlackOnCyan);
  EXPECT_EQ(Attr(80, 24), attr::kWhiteOnBlue);
}

// Two blanks follow the number, so a shorter number leaves no digit behind.
TEST_F(EditorScreenTest, ShorterRecordNumberErasesTheLongerOne) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += RecordBytes("User " + std::to_string(i), 1, 1, 1);
  WriteData(ten);
  ASSERT_EQ(Run("l"), 255);
  EXPECT_EQ(Text(60, 12, 4), "10  ");
  ASSERT_EQ(Run("lp"), 255);
  EXPECT_EQ(Text(60, 12, 4), "9   ");
}

}  // namespace
}  // namespace natal::testing
