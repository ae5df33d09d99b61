// The terminal backend: the model drawn on the sysop's terminal in raw mode.
// Frames are drawn only when the model or the terminal's size changed;
// full-screen programs draw on the alternate screen, so the shell's screen
// comes back at their end, and on a terminal smaller than 80 x 25 show one
// line saying so until a resize makes the screen fit.
#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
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

// Set by SIGWINCH: the terminal's size is asked again only then, not at
// every frame.
volatile sig_atomic_t g_resized = 1;
void NoteResize(int) { g_resized = 1; }

// SIGWINCH for the life of the terminal backend. A full-screen program
// blocks it, so that it can arrive only inside the keyboard's wait (which
// unblocks it there and so wakes for it) and a resize between a look at
// the size and that wait is never missed. A door run lets it in at any
// time; its frames are drawn at the next key wait or delay anyway.
class ResizeSignal {
 public:
  explicit ResizeSignal(bool block) {
    g_resized = 1;
    struct sigaction action {};
    action.sa_handler = NoteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = block ? 0 : SA_RESTART;
    installed_ = sigaction(SIGWINCH, &action, &old_action_) == 0;
    if (!block) return;
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    blocked_ = sigprocmask(SIG_BLOCK, &winch, &old_mask_) == 0;
  }
  ~ResizeSignal() {
    if (installed_) sigaction(SIGWINCH, &old_action_, nullptr);
    if (blocked_) sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;

 private:
  struct sigaction old_action_ {};
  sigset_t old_mask_{};
  bool installed_ = false;
  bool blocked_ = false;
};

struct TerminalSize {
  int columns = 0;  // 0: not known
  int rows = 0;
  bool Fits() const {
    return columns == 0 || rows == 0 ||
           (columns >= ConsoleModel::kColumns && rows >= ConsoleModel::kRows);
  }
};

class TerminalBackend : public ConsoleBackend {
 public:
  TerminalBackend(int input_fd, int output_fd, bool full_screen, std::string_view program,
                  int error_fd)
      : output_fd_(output_fd),
        error_fd_(error_fd),
        output_(output_fd),
        full_screen_(full_screen),
        program_(program),
        raw_mode_(std::in_place, input_fd, output_fd, LeaveSequence(full_screen)),
        resize_signal_(std::in_place, /*block=*/full_screen),
        painter_(/*keep_bottom_rows=*/!full_screen) {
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
    const TerminalSize size = QuerySize();
    std::string out;
    if (full_screen_ && !size.Fits()) {
      // Nothing of the screen would be whole; say once what is wrong, and
      // draw the screen anew when the terminal is large enough.
      if (!too_small_shown_ || size.columns != shown_size_.columns ||
          size.rows != shown_size_.rows) {
        out = TooSmallLine(size);
        painter_.Invalidate();
        too_small_shown_ = true;
        shown_size_ = size;
      }
    } else if (model.generation() != drawn_generation_ || too_small_shown_ ||
               size.columns != shown_size_.columns || size.rows != shown_size_.rows) {
      out = painter_.Frame(model, size.columns, size.rows);
      drawn_generation_ = model.generation();
      too_small_shown_ = false;
      shown_size_ = size;
    }
    for (int bells = model.TakeBells(); bells > 0; --bells) out += kBell;
    if (!out.empty()) Emit(out, /*may_throw=*/true);
  }

  bool ScreenFits() const override { return !full_screen_ || QuerySize().Fits(); }

  void TextWritten(std::string_view) override {}  // drawn by the next frame

  void SwitchToStandardOutput(ConsoleModel& model) override {
    Present(model);
    // The stream wraps long lines as any program's output does, in the
    // terminal's own colours until the door sends its first colour.
    std::string out;
    out += ansi::CursorPosition(model.cursor_x(), painter_.CursorRow(model.cursor_y()));
    out += ansi::kAutowrapOn;
    out += ansi::kResetAttributes;
    Emit(out, /*may_throw=*/true);
    switched_ = true;
  }

  void WriteStandardOutput(std::string_view bytes) override { output_.Add(bytes); }
  void Flush() override { output_.Flush(); }

  void MoveCursor(int x, int y) override {
    output_.Add(ansi::CursorPosition(x, painter_.CursorRow(y)));
  }

  void ErrorReported(std::string_view line, std::string_view cause) override {
    // The alternate screen goes away at the end; the line must stay.
    if (full_screen_ && !line.empty()) errors_.emplace_back(line);
    if (cause.empty() || error_fd_ < 0) return;
    if (!SameFile(output_fd_, error_fd_)) {
      // A log of its own: the line with its cause, so the log reads alone,
      // after what standard output has gathered.
      output_.Flush();
      WriteAll(error_fd_, StandardErrorLine(line, cause));
      return;
    }
    // This terminal: written when the screen has been given back.
    causes_.emplace_back(cause);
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
    if (!causes_.empty()) {
      // Below the last line of the screen that stays (the alternate screen
      // has gone by now).
      std::string told = !full_screen_ && model.cursor_x() != 1 ? "\r\n" : "";
      for (const std::string& cause : causes_) told += Cp437ToUtf8(cause) + "\r\n";
      if (!output_.broken()) WriteAll(error_fd_, told);
    }
    raw_mode_.reset();
    resize_signal_.reset();
  }

 private:
  // The size as last asked, asked again after a SIGWINCH. The flag is
  // cleared before the question, so a resize during it is asked about at
  // the next look.
  TerminalSize QuerySize() const {
    if (g_resized != 0) {
      g_resized = 0;
      winsize size{};
      size_ = ioctl(output_fd_, TIOCGWINSZ, &size) == 0 ? TerminalSize{size.ws_col, size.ws_row}
                                                        : TerminalSize{};
    }
    return size_;
  }

  // The whole terminal cleared and one line, wrapped if the terminal is
  // narrower than it.
  std::string TooSmallLine(const TerminalSize& size) const {
    std::string out;
    out += ansi::kResetAttributes;
    out += ansi::kClearScreen;
    out += ansi::CursorPosition(1, 1);
    out += ansi::kAutowrapOn;
    out += program_ + " needs an 80x25 terminal; this one is " + std::to_string(size.columns) +
           "x" + std::to_string(size.rows) + ".";
    out += ansi::kAutowrapOff;
    return out;
  }

  void Emit(std::string_view bytes, bool may_throw) { output_.Write(bytes, may_throw); }

  int output_fd_;
  int error_fd_;
  GatheredOutput output_;
  bool full_screen_;
  std::string program_;
  std::optional<RawMode> raw_mode_;
  std::optional<ResizeSignal> resize_signal_;
  mutable TerminalSize size_;
  TerminalPainter painter_;
  std::uint64_t drawn_generation_ = 0;
  TerminalSize shown_size_;
  bool too_small_shown_ = false;
  std::vector<std::string> errors_;
  std::vector<std::string> causes_;  // for standard error, this terminal
  bool switched_ = false;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeTerminalBackend(int input_fd, int output_fd, bool full_screen,
                                                    std::string_view program, int error_fd) {
  return std::make_unique<TerminalBackend>(input_fd, output_fd, full_screen, program, error_fd);
}

}  // namespace natal
