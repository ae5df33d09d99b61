// What shows the console model to the sysop. The Console keeps the model and
// calls its backend at the few moments that matter: text written, a frame
// to present, the switch to standard output, an error line, the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/descriptor.h"

namespace natal {

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  virtual ConsoleKind kind() const = 0;
  // Shows the model's changes and sounds its bells (the terminal); the
  // others only take the bells, which went out with the text.
  virtual void Present(ConsoleModel& model) = 0;
  // Text just written into the model through the console's text output,
  // before the switch.
  virtual void TextWritten(std::string_view cp437) = 0;
  // The door's switch: the model drawn, the cursor put where the model's is.
  virtual void SwitchToStandardOutput(ConsoleModel& model) = 0;
  // After the switch: bytes for standard output, as they are.
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  // Writes what it has gathered for standard output.
  virtual void Flush() {}
  // After the switch: the model's cursor moved to this screen cell.
  virtual void MoveCursor(int x, int y) = 0;
  // An error line, already written into the model (and presented), and
  // its cause for standard error; either may be empty (a cause alone is
  // the sysop's line that the screen does not show).
  virtual void ErrorReported(std::string_view line, std::string_view cause) = 0;
  // The end: last frame, terminal restored. Never throws.
  virtual void Close(ConsoleModel& model) = 0;
  // The sysop's terminal can show the whole 80 x 25 screen (always, but for
  // a full-screen program on a smaller terminal).
  virtual bool ScreenFits() const { return true; }
};

// A failed write to standard output (`what`), errno telling why: the run
// ends as a hang-up does when a hang-up signal ended a stuck write, else
// with the write's RunTimeError.
[[noreturn]] void ThrowWriteFailure(std::string_view what);

// Standard output as both backends write it: the local copy after the
// switch is gathered and written at the waits (Flush), or once 4096 bytes
// wait, so a busy day's greetings take a few writes instead of one a text;
// anything else goes at once, after what is gathered. A failed write is
// reported once (ThrowWriteFailure, where the caller may throw); from then
// on nothing more is written.
class GatheredOutput {
 public:
  explicit GatheredOutput(int fd) : way_(WriteWayOf(fd)) {}
  void Add(std::string_view bytes);
  void Flush();
  void Write(std::string_view bytes, bool may_throw);
  bool broken() const { return broken_; }

 private:
  void Put(std::string_view bytes, bool may_throw);
  WriteWay way_;
  std::string pending_;
  bool broken_ = false;
};

// The one line standard error gets for an error line and its cause (either
// may be empty), as UTF-8 with its line end.
std::string StandardErrorLine(std::string_view line, std::string_view cause);

// Standard output is a terminal: raw mode, ANSI drawing; `full_screen` on
// the alternate screen, and on a terminal smaller than 80 x 25 one line
// that says so (naming `program`) instead of the screen. Causes go to
// `error_fd` (when >= 0): at once when it is another file, after the
// screen is given back when it is this terminal.
std::unique_ptr<ConsoleBackend> MakeTerminalBackend(int input_fd, int output_fd, bool full_screen,
                                                    std::string_view program, int error_fd = -1);
// Standard output is a pipe or a file: the text output as a UTF-8 stream.
// A terminal on `input_fd` is still put in raw mode, so keys come one by
// one and not a line at a time. Error lines go into the stream and also to
// `error_fd` (when >= 0) unless that is the same file, so each reaches the
// sysop once; a cause goes to `error_fd` with its line, or alone after it
// when the line is there already.
std::unique_ptr<ConsoleBackend> MakeStreamBackend(int input_fd, int output_fd, int error_fd = -1);
// No local side: nothing shown, errors to `error_fd`.
std::unique_ptr<ConsoleBackend> MakeNoneBackend(int error_fd);

}  // namespace natal
