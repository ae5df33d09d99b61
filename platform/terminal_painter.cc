/*
 * Builds the bytes for one frame by comparing the model with shown_, the copy of the cells last
 * sent. Frame stores the size first, because TerminalRow and CursorRow work from it, then walks
 * the cells and lets AppendAttr emit colour codes. The copy holds only if each returned string
 * reaches the terminal in order; when something else has written there, Invalidate must come
 * before the next Frame.
 */
#include "platform/terminal_painter.h"

#include <algorithm>

#include "platform/palette.h"

namespace natal {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr int kSgrForeground = 30;
constexpr int kSgrBrightForeground = 90;
constexpr int kSgrBackground = 40;
constexpr int kSgrBlink = 5;
constexpr int kSgrNoBlink = 25;

int ForegroundCode(std::uint8_t attribute) {
  const int fg = attribute & 0x0F;
  // Attribute 0x1E has foreground 14, so it gives 90 + AnsiColour(6).
  return (fg < 8 ? kSgrForeground : kSgrBrightForeground) + AnsiColour(fg & 7);
}
int BackgroundCode(std::uint8_t attribute) {
  // The mask leaves out bit 7, which is blink here and not a bright background.
  return kSgrBackground + AnsiColour((attribute >> 4) & 7);
}

}  // namespace

std::string ansi::CursorPosition(int x, int y) {
  return "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}

void TerminalPainter::Invalidate() {
  valid_ = false;
  attr_in_force_ = -1;
}

void TerminalPainter::AppendAttr(std::string& out, std::uint8_t attribute) {
  if (attr_in_force_ == attribute) return;
  std::string params;
  auto add = [&params](int code) {
    if (!params.empty()) params += ';';
    params += std::to_string(code);
  };
  // Starting from a reset, blink is known to be off and needs no code of its own.
  if (attr_in_force_ < 0) {
    add(0);
    add(ForegroundCode(attribute));
    add(BackgroundCode(attribute));
    if (attribute & kBlinkBit) add(kSgrBlink);
  } else {
    const auto old = static_cast<std::uint8_t>(attr_in_force_);
    if ((old & 0x0F) != (attribute & 0x0F)) add(ForegroundCode(attribute));
    if ((old & 0x70) != (attribute & 0x70)) add(BackgroundCode(attribute));
    if ((old & kBlinkBit) != (attribute & kBlinkBit)) {
      add(attribute & kBlinkBit ? kSgrBlink : kSgrNoBlink);
    }
  }
  // params is never empty here: the attributes differ and the three masks cover all eight bits. An
  // empty list would act as a reset.
  out += "\x1b[" + params + "m";
  attr_in_force_ = attribute;
}

int TerminalPainter::TerminalRow(int y) const {
  const int rows = rows_ > 0 ? rows_ : ConsoleModel::kRows;
  if (!keep_bottom_rows_ || rows >= ConsoleModel::kRows) return y <= rows ? y : 0;
  constexpr int kBottomRows = 2;
  if (y > ConsoleModel::kRows - kBottomRows) {
    // On 20 rows, model row 25 goes to 20 and 24 to 19; rows 19 to 23 are left out.
    const int row = rows - (ConsoleModel::kRows - y);
    return row >= 1 ? row : 0;
  }
  return y <= rows - kBottomRows ? y : 0;
}

int TerminalPainter::CursorRow(int y) const {
  const int row = TerminalRow(y);
  if (row > 0) return row;
  // A cursor on an undrawn row is held at the last terminal row at most.
  return std::min(y, rows_ > 0 ? rows_ : ConsoleModel::kRows);
}

std::string TerminalPainter::Frame(const ConsoleModel& model, int columns, int rows) {
  if (columns <= 0 || rows <= 0) {  // size unknown: assume the PC's
    columns = ConsoleModel::kColumns;
    rows = ConsoleModel::kRows;
  }
  std::string out(ansi::kHideCursor);
  if (columns != columns_ || rows != rows_) Invalidate();
  columns_ = columns;
  rows_ = rows;
  if (!valid_) {
    out += ansi::kResetAttributes;
    // The reset comes first because clearing fills with the current background.
    out += ansi::kClearScreen;
    attr_in_force_ = -1;
  }
  const int last_x = std::min(columns, ConsoleModel::kColumns);
  int at_x = -1, at_y = -1;  // the terminal's cursor, when known
  for (int y = 1; y <= ConsoleModel::kRows; ++y) {
    const int row = TerminalRow(y);
    if (row == 0) continue;
    for (int x = 1; x <= last_x; ++x) {
      const Cell& cell = model.At(x, y);
      Cell& shown = shown_[static_cast<std::size_t>((y - 1) * ConsoleModel::kColumns + x - 1)];
      if (valid_ && shown == cell) continue;
      if (at_x != x || at_y != row) out += ansi::CursorPosition(x, row);
      AppendAttr(out, cell.attr);
      out += Cp437Glyph(cell.ch);
      shown = cell;
      at_y = row;
      // In the last column the cursor stays put (autowrap is off).
      at_x = x < columns ? x + 1 : -1;
    }
  }
  valid_ = true;
  out += ansi::CursorPosition(model.cursor_x(), CursorRow(model.cursor_y()));
  out += ansi::kShowCursor;
  return out;
}

}  // namespace natal
