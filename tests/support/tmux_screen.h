// A real terminal emulator for end-to-end tests: a tmux server on its own
// socket (so parallel tests never meet), one pane (80 x 25 unless a size is
// given, and resizable) running a command, and the pane read back cell by cell with its colours (as
// SGR codes and as the PC attribute they stand for). Every wait is bounded; the server is killed
// when the object goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace natal::testing {

// One cell as the terminal shows it: the glyph (UTF-8) and the SGR colour
// codes in force (30-37/90-97 foreground, 40-47/100-107 background, 39 and
// 49 the terminal's defaults).
struct TermCell {
  std::string glyph = " ";
  int fg = 39;
  int bg = 49;
  bool blink = false;
  bool bold = false;  // SGR 1: the door's sequences give intensity this way
  // The PC attribute: blink, background, foreground (bright from 90-97 or
  // bold).
  std::uint8_t Attr() const;
};

// Whether the pane's shell reports how the command ended.
enum class ExitReport {
  kNone,
  // "EXIT=<code>" below the command's output and, on the next row, which of
  // isig, icanon and echo the terminal has again; then the shell stays (a
  // dead pane's notice would scroll the rows) until the server is killed.
  kOnScreen,
};

struct PaneSize {
  int columns = 80;
  int rows = 25;
};

class TmuxScreen {
 public:
  // The captured grid: a smaller pane's cells beyond its edges read as
  // blanks.
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  static bool Available();
  // Starts `shell_command` (run by /bin/sh) in `directory`, in a UTF-8
  // locale, on a pane of `size`.
  TmuxScreen(const std::string& directory, const std::string& shell_command,
             ExitReport report = ExitReport::kNone, PaneSize size = {});
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // Rows 1..25, each 80 cells; also kept as the last capture.
  std::vector<std::vector<TermCell>> Capture() const;
  // Row y's glyphs, 80 of them, as one UTF-8 string, from a fresh capture.
  std::string RowText(int y) const;

  // From the last capture (Capture or a WaitFor...): row y (1-based) as
  // UTF-8, `length` cells from column x, a cell's PC attribute, all rows.
  std::string Row(int y) const;
  std::string Text(int x, int y, int length) const;
  std::uint8_t Attr(int x, int y) const;
  std::string Screen() const;

  // Literal bytes typed into the pane.
  void Type(const std::string& bytes) const;
  // A tmux key name: Enter, C-c, Up, F1, BSpace, Escape, ...
  void Press(const std::string& key) const;
  // Resizes the pane, as a sysop resizes the terminal window: the program
  // gets SIGWINCH.
  void Resize(PaneSize size) const;
  // Captures until `ready` holds (at most `limit`); false when it never did.
  bool WaitFor(const std::function<bool(const TmuxScreen&)>& ready,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Waits until `text` stands at column x of row y.
  bool WaitForText(int x, int y, const std::string& text,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Waits until the pane's command has ended; false after `limit`.
  bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // With ExitReport::kOnScreen: waits for the command's exit code and the
  // terminal modes after it; the code, or -1 when it did not end in time.
  int WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The row of "EXIT=", and the modes shown below it ("isig icanon echo"
  // when all are restored).
  int exit_row() const { return exit_row_; }
  std::string modes() const { return modes_; }
  // Copies everything the pane's program writes from now on into `path`.
  void RecordOutput(const std::string& path) const;

 private:
  std::string Tmux(const std::vector<std::string>& args, int* status = nullptr) const;
  std::string socket_;
  mutable std::vector<std::vector<TermCell>> last_;
  int exit_row_ = 0;
  std::string modes_;
};

// Quotes `text` for /bin/sh.
std::string ShellQuote(const std::string& text);

}  // namespace natal::testing
