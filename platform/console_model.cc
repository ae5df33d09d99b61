// The screen model behaves as the classic DOS text-mode console library
// (window-relative cursor, wrap at the window's right edge, scroll of the
// window alone), so the door and the editor draw exactly as they did on DOS.
#include <algorithm>
#include <utility>

#include "platform/console.h"

namespace natal {
namespace {

// The attribute the classic library calls "normal video": light grey on black.
constexpr std::uint8_t kNormalAttr = attr::kLightGreyOnBlack;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBlinkBit = 0x80;

// Screen coordinates are 1-based, with (1, 1) at the top left.
bool OnScreen(int x, int y) {
  return x >= 1 && x <= ConsoleModel::kColumns && y >= 1 && y <= ConsoleModel::kRows;
}

// Row by row from zero: (1, 1) gives 0 and (80, 25) gives 1999. There is no range check here, so
// callers pass only cells that are on the screen.
std::size_t Index(int x, int y) {
  return static_cast<std::size_t>((y - 1) * ConsoleModel::kColumns + (x - 1));
}

// `n` cells set to `cell`: a few one by one, then copies of what is set,
// doubling, so a whole screen is a handful of block copies.
void FillCells(Cell* first, std::size_t n, Cell cell) {
  const std::size_t seed = std::min<std::size_t>(n, 16);
  std::fill_n(first, seed, cell);
  for (std::size_t done = seed; done < n;) {
    const std::size_t more = std::min(done, n - done);
    std::copy_n(first, more, first + done);
    done += more;
  }
}

}  // namespace

// Every cell starts as Cell's defaults (a space in light grey on black).
ConsoleModel::ConsoleModel() = default;

// Corners are screen cells, not relative to the old window. A bad rectangle changes nothing at
// all; a good one also homes the cursor, which keeps it inside the window as Write and ClrEol
// need.
void ConsoleModel::SetWindow(int x1, int y1, int x2, int y2) {
  if (!OnScreen(x1, y1) || !OnScreen(x2, y2) || x1 > x2 || y1 > y2) return;
  window_ = Rect{x1, y1, x2, y2};
  cursor_x_ = x1;
  cursor_y_ = y1;
  ++generation_;
}

void ConsoleModel::GotoXY(int x, int y) {
  const int sx = window_.x1 + x - 1;
  const int sy = window_.y1 + y - 1;
  if (x < 1 || y < 1 || sx > window_.x2 || sy > window_.y2) return;
  cursor_x_ = sx;
  cursor_y_ = sy;
  // The terminal backend redraws only when this number differs from the one it last drew, so a
  // cursor move has to count as a change too.
  ++generation_;
}

void ConsoleModel::TextColor(int foreground) {
  int colour = foreground;
  // Above 15 means blinking: 20 becomes 0x84, and over an attribute of 0x1F the result is 0x94,
  // the background bits kept.
  if (colour > 15) colour = (colour & 0x0F) | kBlinkBit;
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x70) | (colour & 0x8F));
}

void ConsoleModel::ClrScr() {
  FillWindow(' ', text_attr_);
  cursor_x_ = window_.x1;
  cursor_y_ = window_.y1;
}

void ConsoleModel::ClrEol() {
  if (cursor_x_ <= window_.x2) {
    FillCells(&cells_[Index(cursor_x_, cursor_y_)],
              static_cast<std::size_t>(window_.x2 - cursor_x_ + 1), Cell{' ', text_attr_});
  }
  ++generation_;
}

void ConsoleModel::Write(std::string_view cp437) {
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case kBell:
        ++bells_;
        break;
      case kBackspace:
        if (cursor_x_ > window_.x1) --cursor_x_;
        break;
      case kLineFeed:
        // A line feed keeps the column; only a carriage return goes back to the left edge.
        if (++cursor_y_ > window_.y2) {
          Scroll();
          cursor_y_ = window_.y2;
        }
        break;
      case kCarriageReturn:
        cursor_x_ = window_.x1;
        break;
      default:
        cells_[Index(cursor_x_, cursor_y_)] = Cell{byte, text_attr_};
        // The wrap comes at once, not with the next character: a full row followed by CR LF leaves
        // an empty row, and filling the window's bottom right cell scrolls it.
        if (++cursor_x_ > window_.x2) {
          cursor_x_ = window_.x1;
          if (++cursor_y_ > window_.y2) {
            Scroll();
            cursor_y_ = window_.y2;
          }
        }
        break;
    }
  }
  ++generation_;
}

// Each row of the window moves up as one block (a memmove; the whole window
// in one when it spans the screen's width): a busy day scrolls once a line.
void ConsoleModel::Scroll() {
  const auto width = static_cast<std::size_t>(window_.x2 - window_.x1 + 1);
  Cell* const top = &cells_[Index(window_.x1, window_.y1)];
  if (width == static_cast<std::size_t>(kColumns)) {
    const auto rows = static_cast<std::size_t>(window_.y2 - window_.y1);
    std::copy(top + kColumns, top + kColumns + rows * kColumns, top);
  } else {
    for (Cell* row = top; row < &cells_[Index(window_.x1, window_.y2)]; row += kColumns) {
      std::copy(row + kColumns, row + kColumns + width, row);
    }
  }
  FillCells(&cells_[Index(window_.x1, window_.y2)], width, Cell{' ', text_attr_});
}

// As the classic library does, a mode switch also restores normal video.
void ConsoleModel::SetTextMode(int mode) {
  text_mode_ = mode;
  window_ = Rect{};
  text_attr_ = kNormalAttr;
  // Last, because it clears the current window in the current attribute.
  ClrScr();
}

// Row by row, each row one run of cells (the whole window one when it spans
// the screen's width): a door run clears the screen three times.
void ConsoleModel::FillWindow(std::uint8_t ch, std::uint8_t attribute) {
  const Cell cell{ch, attribute};
  const auto width = static_cast<std::size_t>(window_.x2 - window_.x1 + 1);
  if (width == static_cast<std::size_t>(kColumns)) {
    FillCells(&cells_[Index(1, window_.y1)],
              static_cast<std::size_t>(window_.y2 - window_.y1 + 1) * width, cell);
  } else {
    for (int y = window_.y1; y <= window_.y2; ++y)
      FillCells(&cells_[Index(window_.x1, y)], width, cell);
  }
  ++generation_;
}

const Cell& ConsoleModel::At(int x, int y) const {
  static const Cell kOffScreen{};
  return OnScreen(x, y) ? cells_[Index(x, y)] : kOffScreen;
}

// Reading also resets the count, so no bell is sounded twice.
int ConsoleModel::TakeBells() { return std::exchange(bells_, 0); }

}  // namespace natal
