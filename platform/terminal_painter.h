// Turns the console model into the bytes that bring a terminal from the last
// frame to this one: only changed cells are drawn, with cursor moves and
// colour codes only where the terminal does not have them already. Pure, so
// the exact bytes are tested without a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace natal {

namespace ansi {
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";  // save screen, alt buffer
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";  // back to the shell's
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";  // last column: no wrap, no scroll
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";   // the terminal's usual wrapping
inline constexpr std::string_view kHideCursor = "\x1b[?25l";  // no flicker while drawing
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";  // SGR 0: default colours
inline constexpr std::string_view kClearScreen = "\x1b[2J";      // whole screen, current colours
// "ESC [ row ; column H": cursor position, 1-based.
std::string CursorPosition(int x, int y);
}  // namespace ansi

class TerminalPainter {
 public:
  // `keep_bottom_rows`: on a terminal of fewer than 25 rows, rows 24 and 25
  // (the door's status bar) are drawn on its last two rows, and the rows
  // that then have no place are left out. Otherwise rows beyond the
  // terminal's are not drawn.
  explicit TerminalPainter(bool keep_bottom_rows = false) : keep_bottom_rows_(keep_bottom_rows) {}
  // Bytes for the frame `model` on a terminal of `columns` x `rows` (cells
  // beyond it are not drawn); the terminal's cursor ends at the model's.
  std::string Frame(const ConsoleModel& model, int columns, int rows);
  // The terminal row that shows model row y in the last frame's size, or 0
  // when none does.
  int TerminalRow(int y) const;
  // Where the terminal's cursor goes for the model's cursor on row y.
  int CursorRow(int y) const;
  // The terminal's screen is unknown: the next frame clears and draws all.
  void Invalidate();

 private:
  void AppendAttr(std::string& out, std::uint8_t attribute);
  std::array<Cell, ConsoleModel::kColumns * ConsoleModel::kRows> shown_{};
  bool valid_ = false;
  int attr_in_force_ = -1;  // unknown
  int columns_ = 0, rows_ = 0;
  bool keep_bottom_rows_;
};

}  // namespace natal
