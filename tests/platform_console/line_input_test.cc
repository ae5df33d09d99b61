/*
 * Types keys into a fake keyboard, lets LineInput::ReadLine consume them, and checks both the
 * returned line and what the console's model shows. Within a test the fixture keeps one LineInput,
 * so each line read becomes the template for the next. Keys must end with a carriage return,
 * because ReadLine throws ProgramExit when they run out.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/line_input.h"
#include "platform/program_exit.h"
#include "tests/support/console_reading.h"
#include "tests/support/fakes.h"

namespace natal {
namespace {

using testing::RowText;
using testing::WhereX;
using testing::WhereY;

class LineInputTest : public ::testing::Test {
 protected:
  std::string Read(std::string_view keys) {
    keyboard_.Type(keys);
    return input_.ReadLine(console_, keyboard_);
  }
  std::string Row(int y) {
    std::string row = RowText(console_.model(), y);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  testing::FakeClock clock_;
  // Built from clock_, so it must be declared after it: members are initialised in declaration
  // order.
  testing::FakeKeyboard keyboard_{clock_};
  Console console_{MakeNoneBackend(-1)};
  LineInput input_;
};

TEST_F(LineInputTest, EchoesAtTheCursorInItsAttributeAndEndsWithCarriageReturn) {
  console_.GotoXY(17, 17);
  console_.SetTextAttr(attr::kWhiteOnCyan);
  EXPECT_EQ(Read("Ann\r"), "Ann");
  // Column 17 is index 16 of the row.
  EXPECT_EQ(Row(17).substr(16), "Ann");
  EXPECT_EQ(console_.model().At(17, 17).attr, attr::kWhiteOnCyan);
  EXPECT_EQ(WhereX(console_.model()), 1);  // CR only: back to the row's start
  EXPECT_EQ(WhereY(console_.model()), 17);
}

TEST_F(LineInputTest, EraseKeysAndIgnoredKeys) {
  using namespace std::string_literals;
  // The keys are std::string because one case holds a NUL. Its literal is split since the b would
  // otherwise be read as another hex digit of \x48.
  struct Case {
    std::string keys;
    std::string line;
  } cases[] = {
      {"abc\b\r"s, "ab"},
      {"abc\x13\x13X\r"s, "aX"},
      {"\b\bq\r"s, "q"},
      {"abc\x1bxy\r"s, "xy"},
      {"abc\x01z\r"s, "z"},
      {"ab\t\x05\x7f\r"s, "ab\x7f"},
      {"a\0\x48"
       "b\r"s,
       "ab"},  // an extended key (Up) is ignored, scan code and all
  };
  for (const Case& c : cases) {
    // A new LineInput for each case keeps the previous case's line from serving as a template.
    LineInput fresh;
    keyboard_.Type(c.keys);
    EXPECT_EQ(fresh.ReadLine(console_, keyboard_), c.line) << c.keys;
  }
}

TEST_F(LineInputTest, ErasingRubsOutOnTheScreen) {
  console_.GotoXY(1, 5);
  // Row trims only spaces, so the erased c and d must really be overwritten with blanks; moving
  // the cursor back would leave "abcd".
  Read("abcd\b\b\r");
  EXPECT_EQ(Row(5), "ab");
  console_.GotoXY(1, 6);
  Read("xyz\x1b\r");
  EXPECT_EQ(Row(6), "");
}

TEST_F(LineInputTest, TemplateKeysCopyFromThePreviousLine) {
  EXPECT_EQ(Read("Birthday\r"), "Birthday");
  EXPECT_EQ(Read("\x04\x04\r"), "Bi");          // Ctrl-D: one each
  EXPECT_EQ(Read("Xy\x06\r"), "Xy");            // the template is now "Bi": nothing left
  EXPECT_EQ(Read("\x06\r"), "Xy");              // Ctrl-F: the rest
  // Typed characters advance the template position as well: after Q it is 1, so Ctrl-F copies only
  // the y of "Xy".
  EXPECT_EQ(Read("Q\x06\r"), "Qy");             // from the position reached
  EXPECT_EQ(Read("Qyzzz\x04\x06\r"), "Qyzzz");  // past the template's end: nothing
}

TEST_F(LineInputTest, HoldsAtMost126CharactersAndBeepsWhenFull) {
  const std::string full(LineInput::kMaxLength, 'x');
  console_.model().TakeBells();
  EXPECT_EQ(Read(full + "yz\r"), full);
  EXPECT_EQ(console_.model().TakeBells(), 2);
  // The 126 x's are now the template. After 120 typed characters Ctrl-F adds the remaining six,
  // which fills the line exactly and so rings no bell.
  EXPECT_EQ(Read(std::string(120, 'a') + "\x06\r"), std::string(120, 'a') + "xxxxxx");
  EXPECT_EQ(console_.model().TakeBells(), 0);
}

TEST_F(LineInputTest, NoKeysLeftEndsLikeAMissingKeyboard) {
  keyboard_.Type("ab");
  EXPECT_THROW(input_.ReadLine(console_, keyboard_), ProgramExit);
}

}  // namespace
}  // namespace natal
