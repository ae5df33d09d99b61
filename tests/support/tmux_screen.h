// A real terminal emulator for end-to-end tests: a tmux server on its own
// socket (so parallel tests never meet), one 80 x 25 pane running a
// command, and the pane read back cell by cell with its colours. Every wait
// is bounded; the server is killed when the object goes.
#pragma once

#include <chrono>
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
};

class TmuxScreen {
 public:
  static bool Available();
  // Starts `shell_command` (run by /bin/sh) in `directory`.
  TmuxScreen(const std::string& directory, const std::string& shell_command);
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // Rows 1..25, each 80 cells.
  std::vector<std::vector<TermCell>> Capture() const;
  // Row y's glyphs, 80 of them, as one UTF-8 string.
  std::string RowText(int y) const;
  // Literal bytes typed into the pane.
  void Type(const std::string& bytes) const;
  // Waits (at most `limit`) until `ready` holds for a capture; false when it
  // never did.
  bool WaitFor(const std::function<bool(const TmuxScreen&)>& ready,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Waits until the pane's command has ended; false after `limit`.
  bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Copies everything the pane's program writes from now on into `path`.
  void RecordOutput(const std::string& path) const;

 private:
  std::string Tmux(const std::vector<std::string>& args, int* status = nullptr) const;
  std::string socket_;
};

// Quotes `text` for /bin/sh.
std::string ShellQuote(const std::string& text);

}  // namespace natal::testing
