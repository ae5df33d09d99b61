// The local keyboard on standard input. Bytes are read only when poll says
// they are there, so nothing blocks but ReadKey's own wait, and the
// descriptor's flags (shared with standard output on a terminal) stay as
// they are.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program_exit.h"
#include "platform/wait.h"

namespace natal {
namespace {

constexpr int kBreakExitCode = kKeyboardExitCode;
constexpr int kMissingExitCode = kKeyboardExitCode;

volatile sig_atomic_t g_interrupted = 0;
void NoteInterrupt(int) { g_interrupted = 1; }

// /dev/null reads as at its end at once: no keyboard at all.
bool IsDevNull(int fd) {
  struct stat s {
  }, null_stat{};
  return fstat(fd, &s) == 0 && stat("/dev/null", &null_stat) == 0 && S_ISCHR(s.st_mode) &&
         s.st_rdev == null_stat.st_rdev;
}

class StandardInputKeyboard : public Keyboard {
 public:
  StandardInputKeyboard(Console& console, KeyboardOptions options, int fd)
      : console_(console),
        options_(options),
        program_(options.program),
        fd_(fd),
        missing_(console.kind() == ConsoleKind::kNone || fcntl(fd, F_GETFL) < 0 || IsDevNull(fd)) {
    if (options_.ctrl_c_is_break) {
      struct sigaction action {};
      action.sa_handler = NoteInterrupt;
      sigemptyset(&action.sa_mask);
      g_interrupted = 0;
      break_handler_installed_ = sigaction(SIGINT, &action, &old_sigint_) == 0;
    }
  }

  ~StandardInputKeyboard() override {
    if (break_handler_installed_) sigaction(SIGINT, &old_sigint_, nullptr);
  }

  bool KeyPressed() override {
    console_.Present();
    CheckBreak();
    if (!decoder_.HasKey() && !missing_) {
      ReadAvailable(0);
      // The rest of an escape sequence is a few milliseconds behind its Esc;
      // waiting that long here tells a lone Esc from an arrow key at once.
      const int pending = decoder_.PendingTimeoutMs(MonotonicMs());
      if (!decoder_.HasKey() && pending >= 0) {
        ReadAvailable(pending);
        decoder_.Flush(MonotonicMs(), missing_);
      }
    }
    if (!console_.ScreenFits()) {
      CheckQueuedCtrlC();
      return false;
    }
    CheckCtrlC();
    return decoder_.HasKey();
  }

  Key ReadKey() override {
    for (;;) {
      // Drawn on every pass: a resize woke the wait, and the screen comes
      // back (or the line saying the terminal is too small) at once.
      console_.Present();
      CheckBreak();
      const bool fits = console_.ScreenFits();
      if (fits && decoder_.HasKey()) {
        CheckCtrlC();
        return decoder_.PopKey();
      }
      // Keys typed while the sysop cannot see the screen wait for it; only
      // Ctrl-Break acts at once, wherever it stands among them.
      if (!fits) CheckQueuedCtrlC();
      if (missing_ && !decoder_.HasKey()) {
        console_.ReportError(program_ + ": no local keyboard (standard input is closed)");
        throw ProgramExit{kMissingExitCode};
      }
      // With the keyboard at its end there is nothing to read: only a
      // signal (the resize) ends this wait.
      // SIGTERM or SIGHUP: the host takes the line back, and this wait has
      // no carrier check to end it.
      if (ReadAvailable(missing_ ? -1 : decoder_.PendingTimeoutMs(MonotonicMs())) ==
          WaitEnd::kHangUpSignal) {
        throw ProgramExit{kHangUpExitCode};
      }
      decoder_.Flush(MonotonicMs(), missing_);
    }
  }

  bool Missing() const override { return missing_ && !decoder_.HasKey(); }
  int poll_fd() const override { return missing_ ? -1 : fd_; }

 private:
  // Waits up to `timeout_ms` (-1: for ever) for bytes and feeds what came;
  // says how the wait ended.
  // SIGWINCH, blocked elsewhere by a full-screen console, is let in only
  // here, so a resize always wakes this wait.
  WaitEnd ReadAvailable(int timeout_ms) {
    WaitWatch keys{missing_ ? -1 : fd_, POLLIN, 0};
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    sigdelset(&mask, SIGWINCH);
    const WaitEnd end = Wait(std::span(&keys, 1), Deadline::In(timeout_ms),
                             WaitOptions{.signal_mask = &mask, .signals_end_wait = true});
    // Time is up, or a signal: the caller looks again.
    if (end != WaitEnd::kReady) return end;
    char buffer[256];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      const std::int64_t now = MonotonicMs();
      for (ssize_t i = 0; i < n; ++i) decoder_.Feed(static_cast<std::uint8_t>(buffer[i]), now);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      // End of input, or a terminal that went away (EIO): no keyboard from now on.
      missing_ = true;
      decoder_.Flush(MonotonicMs(), /*force=*/true);
    }
    return end;
  }

  void CheckBreak() {
    if (options_.ctrl_c_is_break && g_interrupted) throw ProgramExit{kBreakExitCode};
  }

  void CheckQueuedCtrlC() {
    if (options_.ctrl_c_is_break && decoder_.Holds(key::kCtrlC)) throw ProgramExit{kBreakExitCode};
  }

  // Ctrl-C in raw mode comes as a key; it is Ctrl-Break before it is a key.
  void CheckCtrlC() {
    if (!options_.ctrl_c_is_break || !decoder_.HasKey()) return;
    // Ctrl-@ is the extended key with scan code 3; only the character 3 breaks.
    if (decoder_.PeekKey() == Key{key::kCtrlC, false}) throw ProgramExit{kBreakExitCode};
  }

  Console& console_;
  KeyboardOptions options_;
  std::string program_;
  int fd_;
  bool missing_;
  KeyDecoder decoder_;
  bool break_handler_installed_ = false;
  struct sigaction old_sigint_ {};
};

}  // namespace

std::unique_ptr<Keyboard> OpenStandardInputKeyboard(Console& console, KeyboardOptions options) {
  return std::make_unique<StandardInputKeyboard>(console, options, STDIN_FILENO);
}

}  // namespace natal
