#include "editor/entry.h"

#include <memory>
#include <optional>
#include <string>

#include "common/birthday_file.h"
#include "editor/editor_run.h"
#include "editor/usage.h"
#include "platform/console.h"
#include "platform/descriptor.h"
#include "platform/keyboard.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

// Every way out of `body` as an exit code; a run-time error (standard output
// that takes nothing, too) is reported on `console` first.
template <typename Body>
int EndOf(Console& console, Body body) {
  int code = 0;
  try {
    code = body();
  } catch (const ProgramExit& end) {
    code = end.code;
  } catch (const RunTimeError& error) {
    console.ReportError(error.ReportLine());
    code = error.number();
  }
  console.Present();
  return code & 0xFF;
}

// The file is opened before the screen is taken: when it does not open,
// the message goes to standard output as plain text, so on a terminal it
// stays on the sysop's normal screen after the end instead of vanishing
// with the alternate screen.
int ReportNotFound() {
  std::unique_ptr<Console> console = Console::Open(ConsoleKind::kStream, /*full_screen=*/false);
  return EndOf(*console, [&] { return ReportDataFileNotFound(*console); });
}

}  // namespace

int NatalEMain(int argc, char** argv) {
  IgnoreBrokenPipes();
  // Asked before anything is opened: the answer touches no file and no screen.
  if (const std::optional<std::string> text = NatalEInformation(argc, argv)) {
    return WriteInformation(*text);
  }
  BirthdayFile file;
  if (!OpenEditorDataFile(file)) return ReportNotFound();
  std::unique_ptr<Console> console =
      Console::Open(Console::DetectKind(), /*full_screen=*/true, "Natal-E");
  // Ctrl-Break checking on: Ctrl-C ends the editor with 255.
  std::unique_ptr<Keyboard> keyboard = OpenStandardInputKeyboard(
      *console, KeyboardOptions{.ctrl_c_is_break = true, .program = "Natal-E"});
  return EndOf(*console, [&] { return RunEditor(*console, *keyboard, file); });
}

}  // namespace natal
