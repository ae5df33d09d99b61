// The terminal backend: the model drawn on the sysop's terminal in raw mode.
// Frames are drawn only when the model changed; full-screen programs draw on
// the alternate screen, so the shell's screen comes back at their end.
#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/console_backend.h"
#include "platform/descriptor.h"
#include "platform/program_exit.h"
#include "platform/terminal_fd.h"
#include "platform/terminal_painter.h"

namespace natal {
namespace {

// What undoes our terminal state: colours, wrapping, the cursor, the screen.
std::string LeaveSequence(bool full_screen) {
  std::string leave;
  leave += ansi::kResetAttributes;
  leave += ansi::kAutowrapOn;
  leave += ansi::kShowCursor;
  if (full_screen) leave += ansi::kLeaveAlternateScreen;
  return leave;
}

class TerminalBackend : public ConsoleBackend {
 public:
  TerminalBackend(int input_fd, int output_fd, bool full_screen)
      : output_fd_(output_fd),
        full_screen_(full_screen),
        raw_mode_(std::in_place, input_fd, output_fd, LeaveSequence(full_screen)) {
    std::string enter;
    if (full_screen_) enter += ansi::kEnterAlternateScreen;
    enter += ansi::kAutowrapOff;
    Emit(enter, /*may_throw=*/false);
  }

  ~TerminalBackend() override {
    ConsoleModel blank;
    Close(blank);
  }

  ConsoleKind kind() const override { return ConsoleKind::kTerminal; }

  void Present(ConsoleModel& model) override {
    std::string out;
    if (model.generation() != drawn_generation_) {
      winsize size{};
      const bool known = ioctl(output_fd_, TIOCGWINSZ, &size) == 0;
      out = painter_.Frame(model, known ? size.ws_col : 0, known ? size.ws_row : 0);
      drawn_generation_ = model.generation();
    }
    for (int bells = model.TakeBells(); bells > 0; --bells) out += kBell;
    if (!out.empty()) Emit(out, /*may_throw=*/true);
  }

  void TextWritten(std::string_view) override {}  // drawn by the next frame

  void SwitchToStandardOutput(ConsoleModel& model) override {
    Present(model);
    // The stream wraps long lines as any program's output does, in the
    // terminal's own colours until the door sends its first colour.
    std::string out;
    out += ansi::CursorPosition(model.cursor_x(), model.cursor_y());
    out += ansi::kAutowrapOn;
    out += ansi::kResetAttributes;
    Emit(out, /*may_throw=*/true);
    switched_ = true;
  }

  void WriteStandardOutput(std::string_view bytes) override { Emit(bytes, /*may_throw=*/true); }

  void MoveCursor(int x, int y) override { Emit(ansi::CursorPosition(x, y), /*may_throw=*/true); }

  void ErrorReported(std::string_view line) override {
    // The alternate screen goes away at the end; the line must stay.
    if (full_screen_) errors_.emplace_back(line);
  }

  void Close(ConsoleModel& model) override {
    if (closed_) return;
    closed_ = true;
    try {
      if (!switched_) Present(model);
    } catch (...) {
      // Nothing more can be shown; the terminal is still restored below.
    }
    std::string out = LeaveSequence(full_screen_);
    for (const std::string& line : errors_) out += Cp437ToUtf8(line) + "\r\n";
    Emit(out, /*may_throw=*/false);
    raw_mode_.reset();
  }

 private:
  void Emit(std::string_view bytes, bool may_throw) {
    if (broken_) return;
    if (WriteAll(output_fd_, bytes)) return;
    broken_ = true;
    if (may_throw) {
      throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kWrite), "standard output");
    }
  }

  int output_fd_;
  bool full_screen_;
  std::optional<RawMode> raw_mode_;
  TerminalPainter painter_;
  std::uint64_t drawn_generation_ = 0;
  std::vector<std::string> errors_;
  bool switched_ = false;
  bool closed_ = false;
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeTerminalBackend(int input_fd, int output_fd, bool full_screen) {
  return std::make_unique<TerminalBackend>(input_fd, output_fd, full_screen);
}

}  // namespace natal
