// A screen as a picture: rows as UTF-8 text, each row's trailing blanks
// dropped and a line end after each, so a test compares the screen with a
// literal drawing of its rows (attributes are compared on their own).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/console_reading.h"
#include "tests/support/tmux_screen.h"

namespace natal::testing {

inline void AddPictureRow(std::string& picture, std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  picture += row + "\n";
}

inline std::string Picture(const ConsoleModel& screen, int first_row, int last_row) {
  std::string picture;
  for (int y = first_row; y <= last_row; ++y)
    AddPictureRow(picture, Cp437ToUtf8(RowText(screen, y)));
  return picture;
}

// The same of a terminal's rows read back from tmux (rows and columns
// 1-based, the columns `first_column` to `last_column`).
inline std::string Picture(const std::vector<std::vector<TermCell>>& rows, int first_row,
                           int last_row, int first_column = 1, int last_column = 80) {
  std::string picture;
  for (int y = first_row; y <= last_row; ++y) {
    std::string row;
    for (int x = first_column; x <= last_column; ++x) {
      row += rows[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)].glyph;
    }
    AddPictureRow(picture, row);
  }
  return picture;
}

}  // namespace natal::testing
