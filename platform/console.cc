/*
 * Keeps the screen model and the backend that shows it in step. Text goes into the model first and
 * then to the backend, either as written text or, once switched_ is set, as UTF-8 bytes for
 * standard output. Before the switch, cursor moves and clears change the model alone and show at
 * the next Present. The switch is one-way.
 */
#include "platform/console.h"

#include <unistd.h>

#include "platform/console_backend.h"

namespace natal {

std::unique_ptr<Console> Console::Open(ConsoleKind kind, bool full_screen,
                                       std::string_view program) {
  switch (kind) {
    case ConsoleKind::kTerminal:
      return std::make_unique<Console>(
          MakeTerminalBackend(STDIN_FILENO, STDOUT_FILENO, full_screen, program, STDERR_FILENO));
    case ConsoleKind::kStream:
      return std::make_unique<Console>(
          MakeStreamBackend(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO));
    case ConsoleKind::kNone:
      break;
  }
  return std::make_unique<Console>(MakeNoneBackend(STDERR_FILENO));
}

ConsoleKind Console::DetectKind() {
  return isatty(STDOUT_FILENO) ? ConsoleKind::kTerminal : ConsoleKind::kStream;
}

Console::Console(std::unique_ptr<ConsoleBackend> backend) : backend_(std::move(backend)) {}

Console::~Console() { backend_->Close(model_); }

ConsoleKind Console::kind() const { return backend_->kind(); }

bool Console::ScreenFits() const { return backend_->ScreenFits(); }

void Console::SetWindow(int x1, int y1, int x2, int y2) {
  model_.SetWindow(x1, y1, x2, y2);
  // Takes the cursor from the model, not the arguments, because the model ignores an invalid
  // window.
  if (switched_) backend_->MoveCursor(model_.cursor_x(), model_.cursor_y());
}

void Console::GotoXY(int x, int y) {
  model_.GotoXY(x, y);
  // The backend wants screen coordinates: in a window starting at (10,5), GotoXY(3,2) sends
  // (12,6).
  if (switched_) backend_->MoveCursor(model_.cursor_x(), model_.cursor_y());
}

void Console::ClrScr() { model_.ClrScr(); }
void Console::ClrEol() { model_.ClrEol(); }

void Console::EnsureEightyColumns() {
  // Mode 1 becomes 3, which also clears the screen; mode 7 stays and the screen is kept.
  const int mode = model_.text_mode();
  if (mode != 2 && mode != 3 && mode != 7) model_.SetTextMode(3);
}

void Console::Write(std::string_view cp437) {
  // After the switch the model still follows the text, so the cursor that
  // GotoXY works from stays where the stream has put it.
  model_.Write(cp437);
  if (switched_) {
    backend_->WriteStandardOutput(Cp437ToUtf8(cp437));
  } else {
    backend_->TextWritten(cp437);
  }
}

void Console::WriteLine(std::string_view cp437) {
  Write(cp437);
  Write("\r\n");
}

void Console::WriteWithControlSequence(std::string_view sequence, std::string_view cp437) {
  if (!switched_) {
    if (!sequence.empty()) Write(sequence);
    if (!cp437.empty()) Write(cp437);
    return;
  }
  // The model gets the text without the sequence, whose bytes it would store as glyphs, moving its
  // cursor: ESC [ 1 m would take four cells.
  model_.Write(cp437);
  std::string bytes(sequence);
  bytes += Cp437ToUtf8(cp437);
  if (!bytes.empty()) backend_->WriteStandardOutput(bytes);
}

void Console::SwitchToStandardOutput() {
  // A second call must not draw the model over text already streamed.
  if (switched_) return;
  backend_->SwitchToStandardOutput(model_);
  switched_ = true;
}

void Console::Flush() { backend_->Flush(); }

void Console::Present() {
  if (switched_) {
    model_.TakeBells();  // they went out in the stream
    backend_->Flush();
    return;
  }
  backend_->Present(model_);
}

bool Console::FirstTimeTold(std::string_view cause) {
  // ReportError and TellSysop share this set, so a cause told through one is not repeated by the
  // other.
  if (cause.empty() || told_.contains(cause)) return false;
  told_.emplace(cause);
  return true;
}

void Console::ReportError(std::string_view line, std::string_view cause) {
  // The model takes the line in every case; only a backend with no screen
  // needs it on standard error as well.
  WriteLine(line);
  Present();
  // A repeated cause is passed as empty, but its line is still reported.
  backend_->ErrorReported(line, FirstTimeTold(cause) ? cause : std::string_view());
}

void Console::TellSysop(std::string_view cause) {
  if (FirstTimeTold(cause)) backend_->ErrorReported({}, cause);
}

}  // namespace natal
