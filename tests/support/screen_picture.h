// A screen as a picture: rows as UTF-8 text, each row's trailing blanks
// dropped and a line end after each, so a test compares the screen with a
// literal drawing of its rows (attributes are compared on their own).
#pragma once

#include <string>

#include "platform/console.h"

namespace natal::testing {

inline std::string Picture(const ConsoleModel& screen, int first_row, int last_row) {
  std::string picture;
  for (int y = first_row; y <= last_row; ++y) {
    std::string row = Cp437ToUtf8(screen.RowText(y));
    row.erase(row.find_last_not_of(' ') + 1);
    picture += row + "\n";
  }
  return picture;
}

}  // namespace natal::testing
