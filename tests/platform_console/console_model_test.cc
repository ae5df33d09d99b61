/*
 * Drives a ConsoleModel, an in-memory text screen 80 columns by 25 rows, and reads back its cells,
 * cursor, window and attribute after each step. Two coordinate systems, both counted from 1, run
 * through the tests: window(), At, cursor_x and cursor_y use the whole screen, while GotoXY,
 * WhereX and WhereY are relative to the current window. Window, cursor and attribute persist
 * between calls, so the order of calls matters. SetWindow homes the cursor, which is why GotoXY
 * follows it, and blanks take whatever attribute is set when they are made.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/console.h"
#include "tests/support/console_reading.h"

namespace natal {
namespace {

using testing::RowText;
using testing::TextAttr;
using testing::WhereX;
using testing::WhereY;

// On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is an
// empty string.
std::string Trimmed(const ConsoleModel& model, int y) {
  std::string row = RowText(model, y);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(ConsoleModelTest, StartsAsMode3BlankScreen) {
  ConsoleModel model;
  EXPECT_EQ(model.text_mode(), 3);
  EXPECT_EQ(model.window(), (Rect{1, 1, 80, 25}));
  EXPECT_EQ(model.At(80, 25), (Cell{' ', attr::kLightGreyOnBlack}));
  EXPECT_EQ(WhereX(model), 1);
  EXPECT_EQ(WhereY(model), 1);
}

TEST(ConsoleModelTest, InvalidWindowsAreIgnoredEntirely) {
  struct Case {
    int x1, y1, x2, y2;
    bool valid;
  } cases[] = {
      {1, 1, 80, 25, true},  {40, 5, 66, 25, true}, {5, 5, 5, 5, true},    {0, 1, 80, 25, false},
      {1, 0, 80, 25, false}, {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {10, 1, 9, 25, false},
      {1, 10, 80, 9, false}, {-1, -1, 3, 3, false},
  };
  for (const Case& c : cases) {
    ConsoleModel model;
    // A known window and a cursor away from its corner let a refused call be told from one that
    // resets something. GotoXY(3, 4) in a window starting at 2,2 is screen cell 4,5, the position
    // the invalid cases must keep.
    model.SetWindow(2, 2, 20, 20);
    model.GotoXY(3, 4);
    model.SetWindow(c.x1, c.y1, c.x2, c.y2);
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + "," + std::to_string(c.x2) +
                 "," + std::to_string(c.y2));
    if (c.valid) {
      EXPECT_EQ(model.window(), (Rect{c.x1, c.y1, c.x2, c.y2}));
      EXPECT_EQ(model.cursor_x(), c.x1);
      EXPECT_EQ(model.cursor_y(), c.y1);
    } else {
      EXPECT_EQ(model.window(), (Rect{2, 2, 20, 20}));
      EXPECT_EQ(model.cursor_x(), 4);
      EXPECT_EQ(model.cursor_y(), 5);
    }
  }
}

TEST(ConsoleModelTest, GotoXYIsWindowRelativeAndIgnoresOutside) {
  ConsoleModel model;
  // This window is 27 columns wide (66 - 40 + 1) and 21 rows high, so 27,21 is the last position
  // GotoXY accepts.
  model.SetWindow(40, 5, 66, 25);
  model.GotoXY(27, 21);  // bottom-right of the window
  EXPECT_EQ(model.cursor_x(), 66);
  EXPECT_EQ(model.cursor_y(), 25);
  EXPECT_EQ(WhereX(model), 27);
  EXPECT_EQ(WhereY(model), 21);
  // Each pair has one coordinate just out of range and one valid. The valid one must not be
  // applied either: 1,22 would otherwise move the column to 1.
  for (auto [x, y] : {std::pair{28, 1}, {1, 22}, {0, 1}, {1, 0}}) {
    model.GotoXY(x, y);
    EXPECT_EQ(WhereX(model), 27);
    EXPECT_EQ(WhereY(model), 21);
  }
}

TEST(ConsoleModelTest, ControlBytesActAndOthersAreGlyphs) {
  ConsoleModel model;
  model.SetWindow(11, 3, 30, 10);
  model.Write("ab\bX");  // BS moves back, erases nothing
  // Column 11 is index 10 of the row. The backspace returns to column 12, where X replaces the b.
  EXPECT_EQ(RowText(model, 3).substr(10, 3), "aX ");
  model.Write("\r\b");  // BS at the window's left edge stays
  EXPECT_EQ(model.cursor_x(), 11);
  model.Write("\n");  // LF keeps the column
  model.GotoXY(5, 2);
  model.Write("\n");
  EXPECT_EQ(WhereX(model), 5);
  EXPECT_EQ(WhereY(model), 3);
  model.Write("\a\a");
  EXPECT_EQ(WhereX(model), 5);
  EXPECT_EQ(model.TakeBells(), 2);
  EXPECT_EQ(model.TakeBells(), 0);
  // The length is given because the text begins with a NUL, where a plain C string would end. The
  // cursor stands at 5,3 in the window, so the five glyphs land from screen column 15 on row 5.
  model.Write(std::string("\0\t\x1b\x7f\xff", 5));
  for (int i = 0; i < 5; ++i) {
    // Where char is signed, '\xff' is -1; the mask turns it into 255 to match the cell's byte.
    EXPECT_EQ(model.At(15 + i, 5).ch, std::string("\0\t\x1b\x7f\xff", 5)[i] & 0xFF);
  }
}

TEST(ConsoleModelTest, WrapsAtTheWindowEdge) {
  ConsoleModel model;
  // Only columns 40 to 42 are in the window, so the d of "abcd" wraps to column 40 of row 6 and
  // leaves the cursor at 2,2.
  model.SetWindow(40, 5, 42, 10);
  model.Write("abcd");
  EXPECT_EQ(RowText(model, 5).substr(39, 4), "abc ");
  EXPECT_EQ(RowText(model, 6).substr(39, 2), "d ");
  EXPECT_EQ(WhereX(model), 2);
  EXPECT_EQ(WhereY(model), 2);
  model.GotoXY(1, 1);
  model.Write("xyz");  // a glyph in the last column moves to the next row
  EXPECT_EQ(WhereX(model), 1);
  EXPECT_EQ(WhereY(model), 2);
}

TEST(ConsoleModelTest, ScrollsTheWindowAloneAtOnceFromItsBottomRightCell) {
  ConsoleModel model;
  model.Write(std::string(80 * 25 - 1, '#'));  // everything but the last cell
  model.SetWindow(1, 1, 79, 23);
  model.SetTextAttr(attr::kWhiteOnCyan);
  model.GotoXY(1, 1);
  model.Write("top");
  model.GotoXY(78, 23);
  // Y fills column 78 and only moves the cursor to column 79, so no scroll happens yet.
  model.Write("Y");
  EXPECT_EQ(WhereY(model), 23);
  model.Write("Z");  // the bottom-right cell: the window scrolls now
  EXPECT_EQ(WhereX(model), 1);
  EXPECT_EQ(WhereY(model), 23);
  EXPECT_EQ(RowText(model, 1).substr(0, 3), "###");  // "top" scrolled away
  EXPECT_EQ(model.At(79, 22).ch, 'Z');
  EXPECT_EQ(model.At(78, 22).ch, 'Y');
  // The new bottom row takes the attribute current at the scroll, not that of the text that was
  // there.
  for (int x = 1; x <= 79; ++x) ASSERT_EQ(model.At(x, 23), (Cell{' ', attr::kWhiteOnCyan}));
  // Outside the window nothing moved.
  EXPECT_EQ(model.At(80, 1).ch, '#');
  EXPECT_EQ(model.At(80, 23).ch, '#');
  EXPECT_EQ(model.At(1, 24).ch, '#');
  // LF at the bottom row scrolls too.
  model.GotoXY(5, 23);
  model.Write("q\n");
  EXPECT_EQ(model.At(5, 22).ch, 'q');
  EXPECT_EQ(WhereX(model), 6);
}

// A scroll moves the window's rows up by one and blanks its bottom row,
// whether the window spans the screen's width (one block) or not (row by
// row); every cell outside it stays.
TEST(ConsoleModelTest, ScrollMovesEveryRowOfTheWindowAndNothingElse) {
  // The last window is a single row: there is nothing to move up, so the line feed only blanks it.
  const Rect windows[] = {{1, 1, 80, 25}, {1, 3, 80, 5},   {10, 2, 20, 4},
                          {1, 1, 79, 25}, {80, 1, 80, 25}, {5, 7, 60, 7}};
  for (const Rect& w : windows) {
    SCOPED_TRACE(::testing::Message() << w.x1 << "," << w.y1 << " - " << w.x2 << "," << w.y2);
    ConsoleModel model;
    std::array<Cell, 80 * 25> before{};
    for (int y = 1; y <= 25; ++y) {
      // With the row number as attribute, a row copied from the wrong place shows even where
      // characters happen to match.
      model.SetTextAttr(static_cast<std::uint8_t>(y));
      model.GotoXY(1, y);
      for (int x = 1; x <= 80; ++x) {
        // Neighbouring columns differ by 7 and neighbouring rows by 1, so a shift either way is
        // noticed: 1,1 gives ')', 2,1 gives '0' and 1,2 gives '*'.
        const auto ch = static_cast<char>('!' + (x * 7 + y) % 90);
        if (y == 25 && x == 80) break;  // the last cell would scroll the screen
        model.Write(std::string(1, ch));
        before[static_cast<std::size_t>((y - 1) * 80 + x - 1)] = model.At(x, y);
      }
    }
    // The loop never wrote this cell, so its blank is recorded here.
    before[80 * 25 - 1] = model.At(80, 25);
    model.SetWindow(w.x1, w.y1, w.x2, w.y2);
    model.SetTextAttr(attr::kWhiteOnBlue);
    // The window's last row in its own coordinates: rows 2 to 4 give 3. Only a line feed there
    // scrolls.
    model.GotoXY(1, w.y2 - w.y1 + 1);
    model.Write("\n");
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        const bool inside = x >= w.x1 && x <= w.x2 && y >= w.y1 && y <= w.y2;
        Cell expected = before[static_cast<std::size_t>((y - 1) * 80 + x - 1)];
        // Index y * 80 + x - 1 is the cell one row below, since row y itself starts at (y - 1) *
        // 80.
        if (inside && y < w.y2) expected = before[static_cast<std::size_t>(y * 80 + x - 1)];
        if (inside && y == w.y2) expected = Cell{' ', attr::kWhiteOnBlue};
        ASSERT_EQ(model.At(x, y), expected) << "at " << x << "," << y;
      }
    }
  }
}

TEST(ConsoleModelTest, ClearsUseTheCurrentAttributeAndStayInTheWindow) {
  ConsoleModel model;
  model.Write(std::string(80 * 3, 'x'));
  model.SetWindow(10, 2, 20, 3);
  model.SetTextAttr(attr::kWhiteOnBlue);
  // Window position 5,1 is screen cell 14,2, so ClrEol must blank columns 14 to 20 and stop at the
  // window's edge.
  model.GotoXY(5, 1);
  model.ClrEol();
  EXPECT_EQ(WhereX(model), 5);
  EXPECT_EQ(model.At(13, 2).ch, 'x');
  for (int x = 14; x <= 20; ++x) EXPECT_EQ(model.At(x, 2), (Cell{' ', attr::kWhiteOnBlue}));
  EXPECT_EQ(model.At(21, 2).ch, 'x');
  model.GotoXY(3, 2);
  model.ClrScr();
  EXPECT_EQ(WhereX(model), 1);
  EXPECT_EQ(WhereY(model), 1);
  EXPECT_EQ(model.At(10, 3), (Cell{' ', attr::kWhiteOnBlue}));
  EXPECT_EQ(model.At(9, 3).ch, 'x');
  EXPECT_EQ(model.At(21, 3).ch, 'x');
  EXPECT_EQ(model.At(10, 1).ch, 'x');
}

TEST(ConsoleModelTest, TextColorKeepsTheBackground) {
  struct Case {
    std::uint8_t before;
    int foreground;
    std::uint8_t after;
  } cases[] = {
      {0x30, 15, 0x3F},         // keeps the background
      {0xBE, 15, 0x3F},         // clears blink
      {0x30, 12 + 128, 0xBC},   // colour + 128 blinks
      {0x30, 16, 0x80 | 0x30},  // above 15 blinks: black blinking
      {0x1F, 14 + 16, 0x9E},
  };
  for (const Case& c : cases) {
    ConsoleModel model;
    model.SetTextAttr(c.before);
    model.TextColor(c.foreground);
    EXPECT_EQ(TextAttr(model), c.after) << c.foreground;
  }
}

TEST(ConsoleModelTest, DirectWritesLeaveTheCursor) {
  ConsoleModel model;
  model.SetWindow(1, 2, 80, 24);
  model.GotoXY(7, 3);
  model.FillWindow(0xB2, attr::kBlack);
  EXPECT_EQ(model.At(1, 1), Cell{});
  EXPECT_EQ(model.At(1, 2), (Cell{0xB2, attr::kBlack}));
  EXPECT_EQ(model.At(80, 24), (Cell{0xB2, attr::kBlack}));
  EXPECT_EQ(model.At(1, 25), Cell{});
  EXPECT_EQ(WhereX(model), 7);
  EXPECT_EQ(WhereY(model), 3);
}

TEST(ConsoleModelTest, SetTextModeResetsWindowClearsAndHomes) {
  ConsoleModel model;
  // Text, window and attribute are all changed first, so that each reset by SetTextMode can be
  // seen.
  model.Write("junk");
  model.SetWindow(10, 10, 20, 20);
  model.SetTextAttr(attr::kWhiteOnBlue);
  model.SetTextMode(1);
  model.SetTextMode(3);
  EXPECT_EQ(model.text_mode(), 3);
  EXPECT_EQ(model.window(), (Rect{1, 1, 80, 25}));
  EXPECT_EQ(model.cursor_x(), 1);
  EXPECT_EQ(model.cursor_y(), 1);
  EXPECT_EQ(Trimmed(model, 1), "");
  EXPECT_EQ(TextAttr(model), attr::kLightGreyOnBlack);
  EXPECT_EQ(model.At(1, 1), Cell{});
}

TEST(ConsoleModelTest, GenerationMovesWithEveryChange) {
  ConsoleModel model;
  auto g = model.generation();
  model.Write("a");
  EXPECT_GT(model.generation(), g);
  g = model.generation();
  // A cursor move alters no cell, yet it must raise the generation too.
  model.GotoXY(5, 5);
  EXPECT_GT(model.generation(), g);
  g = model.generation();
  model.FillWindow('b', 7);
  EXPECT_GT(model.generation(), g);
}

}  // namespace
}  // namespace natal
