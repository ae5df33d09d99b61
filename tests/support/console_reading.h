// What the tests read of a ConsoleModel, made only from what the terminal
// painter reads of it too (At, the cursor and the window), so the model
// keeps no call for tests alone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"

namespace natal::testing {

// Row y's characters, columns 1 to 80, as CP437 bytes.
inline std::string RowText(const ConsoleModel& screen, int y) {
  std::string row;
  if (y < 1 || y > ConsoleModel::kRows) return row;
  for (int x = 1; x <= ConsoleModel::kColumns; ++x)
    row.push_back(static_cast<char>(screen.At(x, y).ch));
  return row;
}

// The cursor, relative to the window (DOS WhereX and WhereY).
inline int WhereX(const ConsoleModel& screen) { return screen.cursor_x() - screen.window().x1 + 1; }
inline int WhereY(const ConsoleModel& screen) { return screen.cursor_y() - screen.window().y1 + 1; }

// The attribute the next character is written in: what a character written
// on a copy of the screen gets.
inline std::uint8_t TextAttr(ConsoleModel screen) {
  const int x = screen.cursor_x();
  const int y = screen.cursor_y();
  screen.Write("*");
  return screen.At(x, y).attr;
}

}  // namespace natal::testing
