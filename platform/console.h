// The PC text console: a model of the 80 x 25 screen of cells (a CP437 byte
// and an attribute byte) with a cursor, a text window, a text attribute and a
// text mode, behaving as the classic DOS text-mode console library; and the
// backend that shows the model to the sysop.
//
// Backends, chosen when the console is opened:
//  - terminal (standard output is a terminal): raw mode; the model's changes
//    drawn with ANSI cursor moves and colours, every cell as the Unicode glyph
//    of its CP437 byte (control bytes too), so nothing in a cell acts as a
//    command to the terminal. Drawn by Present(): before every key wait, delay
//    and at the end. Full-screen programs use the alternate screen.
//  - stream (standard output is not a terminal): what is written through
//    Write() goes to standard output as UTF-8, CR LF BS BEL as themselves and
//    every other byte as its glyph; positioning, windows, clearing and direct
//    cell writes change only the model. Error lines also go to standard
//    error, unless it is the same file as standard output.
//  - none (the caller's link is the process's standard I/O): nothing shown.
// The terminal is restored when the console is destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/palette.h"

namespace natal {

// Text attributes: background in the high four bits (bit 7 blink), foreground
// in the low four.
constexpr std::uint8_t Attribute(std::uint8_t background, std::uint8_t foreground,
                                 bool blink = false) {
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (background << 4) | foreground);
}

namespace attr {
inline constexpr std::uint8_t kBlack = Attribute(colour::kBlack, colour::kBlack);
inline constexpr std::uint8_t kLightGreyOnBlack = Attribute(colour::kBlack, colour::kLightGrey);
inline constexpr std::uint8_t kWhiteOnBlack = Attribute(colour::kBlack, colour::kWhite);
inline constexpr std::uint8_t kWhiteOnBlue = Attribute(colour::kBlue, colour::kWhite);
inline constexpr std::uint8_t kWhiteOnGreen = Attribute(colour::kGreen, colour::kWhite);
inline constexpr std::uint8_t kBlackOnCyan = Attribute(colour::kCyan, colour::kBlack);
inline constexpr std::uint8_t kWhiteOnCyan = Attribute(colour::kCyan, colour::kWhite);
inline constexpr std::uint8_t kBlinkYellowOnCyan =
    Attribute(colour::kCyan, colour::kYellow, /*blink=*/true);
inline constexpr std::uint8_t kBlinkLightRedOnCyan =
    Attribute(colour::kCyan, colour::kLightRed, /*blink=*/true);
}  // namespace attr

// The bell (CP437 7): a beep on the console and the caller's line, never a
// glyph written as text.
inline constexpr char kBell = 7;
inline constexpr std::string_view kBellText{&kBell, 1};

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = attr::kLightGreyOnBlack;
  bool operator==(const Cell&) const = default;
};

// Screen coordinates, 1-based and inclusive.
struct Rect {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;
  bool operator==(const Rect&) const = default;
};

class ConsoleModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ConsoleModel();

  // Ignored entirely when outside the screen or x1 > x2 or y1 > y2; a valid
  // window puts the cursor at its (1,1).
  void SetWindow(int x1, int y1, int x2, int y2);
  const Rect& window() const { return window_; }
  // Window-relative, 1-based; a position outside the window is ignored.
  void GotoXY(int x, int y);
  // Screen coordinates of the cursor.
  int cursor_x() const { return cursor_x_; }
  int cursor_y() const { return cursor_y_; }

  void SetTextAttr(std::uint8_t value) { text_attr_ = value; }
  // Keeps the background and clears blink; above 15 (colour + 128) blinks.
  void TextColor(int foreground);

  // Fills the window with spaces in the current attribute, homes the cursor.
  void ClrScr();
  // From the cursor to the window's right edge; the cursor stays.
  void ClrEol();
  // Text output at the cursor: CR, LF, BS and BEL act, every other byte is a
  // glyph; wraps at the window's right edge and scrolls the window alone.
  void Write(std::string_view cp437);

  // 2, 3 or 7 are the 80-column modes; a terminal starts in 3. Setting a
  // mode resets the window to the whole screen, clears it, homes the cursor.
  int text_mode() const { return text_mode_; }
  void SetTextMode(int mode);

  // Direct cell writes (screen memory), the cursor does not move: fills
  // every cell of the current window with `ch` in `attribute`.
  void FillWindow(std::uint8_t ch, std::uint8_t attribute);

  const Cell& At(int x, int y) const;  // screen coordinates

  // Bells written since the last call (the backend sounds them).
  int TakeBells();
  // Bumped on every change, so a backend can skip a frame with no change.
  std::uint64_t generation() const { return generation_; }

 private:
  void Scroll();
  std::array<Cell, kColumns * kRows> cells_{};
  Rect window_{};
  int cursor_x_ = 1, cursor_y_ = 1;
  std::uint8_t text_attr_ = attr::kLightGreyOnBlack;
  int text_mode_ = 3;
  int bells_ = 0;
  std::uint64_t generation_ = 0;
};

class ConsoleBackend;

enum class ConsoleKind { kTerminal, kStream, kNone };

class Console {
 public:
  // `full_screen`: the alternate screen of the terminal (Natal-E, the /C
  // form), which needs 80 x 25; `program` names it in the line that says so.
  static std::unique_ptr<Console> Open(ConsoleKind kind, bool full_screen,
                                       std::string_view program = "This program");
  // The kind standard output calls for: a terminal or a stream.
  static ConsoleKind DetectKind();

  explicit Console(std::unique_ptr<ConsoleBackend> backend);
  ~Console();  // draws the last frame and restores the terminal
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  ConsoleModel& model() { return model_; }
  const ConsoleModel& model() const { return model_; }

  // The console operations; they act on the model (and, after the switch
  // below, move the terminal's cursor where the model's goes).
  void SetWindow(int x1, int y1, int x2, int y2);
  void GotoXY(int x, int y);
  void SetTextAttr(std::uint8_t value) { model_.SetTextAttr(value); }
  void TextColor(int foreground) { model_.TextColor(foreground); }
  void ClrScr();
  void ClrEol();
  // Sets colour 80-column text (mode 3) unless an 80-column mode (2, 3 or
  // 7) is on already.
  void EnsureEightyColumns();
  void FillWindow(std::uint8_t ch, std::uint8_t attribute) { model_.FillWindow(ch, attribute); }

  // Text at the cursor (CP437). After the switch it goes to standard output
  // instead, control bytes other than CR LF BS BEL shown as glyphs.
  void Write(std::string_view cp437);
  void WriteLine(std::string_view cp437);  // text, then CR LF
  // One of the door's own ANSI colour sequences (may be empty) and the text
  // after it (may be empty). After the switch, one write to standard output
  // with the sequence passed through; before it, the sequence is text like
  // any other, written as glyphs into the model.
  void WriteWithControlSequence(std::string_view sequence, std::string_view cp437);

  // The door's switch of its local copy to standard output: the model is
  // drawn, the terminal's cursor put where the model's is, and from then on
  // Write() is a byte stream on standard output.
  void SwitchToStandardOutput();

  // Draws the model's changes now (terminal backend), and writes what is
  // gathered for standard output.
  void Present();
  // Writes what is gathered for standard output (after the switch the
  // local copy is written at the waits, not text by text). A failed write
  // is a RunTimeError (device write fault), reported once.
  void Flush();
  // False while a full-screen program's terminal is smaller than 80 x 25:
  // the sysop sees a line saying so instead of the screen, and keys wait
  // until the terminal is made large enough.
  bool ScreenFits() const;
  // Local errors: one line where the sysop sees it (standard error for the
  // none backend), drawn at once. `cause`, when given, says why and what to
  // do; it never goes on the screen, only to standard error (see
  // TellSysop).
  void ReportError(std::string_view line, std::string_view cause = {});
  // A line for the sysop that the local screen does not show (why a run
  // failed, an argument ignored): on standard error, each text once per
  // run. Where standard error is the terminal that shows the screen, it is
  // written after the screen is given back, so it neither doubles a line
  // nor lands in the picture.
  void TellSysop(std::string_view cause);

  ConsoleKind kind() const;

 private:
  ConsoleModel model_;
  // The sysop's causes, so each reaches standard error once.
  bool FirstTimeTold(std::string_view cause);
  std::unique_ptr<ConsoleBackend> backend_;
  bool switched_ = false;
  std::set<std::string, std::less<>> told_;
};

// Plain ASCII text on standard output, no console involved (--help,
// --version); false when it could not be written.
bool WriteStandardOutputText(std::string_view text);
// The same as a program's whole answer: its exit code, 0 or 160 (device
// write fault, reported on standard error) when standard output failed.
int WriteInformation(std::string_view text);
// A line for standard error before any console is open (a usage error);
// false when it could not be written.
bool WriteStandardErrorText(std::string_view text);

}  // namespace natal
