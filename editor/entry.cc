#include "editor/entry.h"

#include <memory>
#include <optional>
#include <string>

#include "common/birthday_file.h"
#include "editor/editor_run.h"
#include "editor/usage.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

// The file is opened before the screen is taken: when it does not open,
// the message goes to standard output as plain text, so on a terminal it
// stays on the sysop's normal screen after the end instead of vanishing
// with the alternate screen.
int ReportNotFound() {
  std::unique_ptr<Console> console = Console::Open(ConsoleKind::kStream, /*full_screen=*/false);
  return ReportDataFileNotFound(*console);
}

}  // namespace

int NatalEMain(int argc, char** argv) {
  // Asked before anything is opened: the answer touches no file and no screen.
  if (const std::optional<std::string> text = NatalEInformation(argc, argv)) {
    return WriteInformation(*text);
  }
  BirthdayFile file;
  int code = 0;
  if (!OpenEditorDataFile(file)) return ReportNotFound();
  std::unique_ptr<Console> console =
      Console::Open(Console::DetectKind(), /*full_screen=*/true, "Natal-E");
  // Ctrl-Break checking on: Ctrl-C ends the editor with 255.
  std::unique_ptr<Keyboard> keyboard = OpenStandardInputKeyboard(
      *console, KeyboardOptions{.ctrl_c_is_break = true, .program = "Natal-E"});
  try {
    code = RunEditor(*console, *keyboard, file);
  } catch (const ProgramExit& end) {
    code = end.code;
  } catch (const RunTimeError& error) {
    console->ReportError(error.ReportLine());
    code = error.number();
  }
  console->Present();
  return code & 0xFF;
}

}  // namespace natal
