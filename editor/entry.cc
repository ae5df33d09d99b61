#include "editor/entry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/birthday_file.h"
#include "editor/editor_run.h"
#include "editor/usage.h"
#include "platform/console.h"
#include "platform/descriptor.h"
#include "platform/dos_path.h"
#include "platform/keyboard.h"
#include "platform/program_exit.h"
#include "platform/start_directory.h"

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
    console.ReportError(error.ReportLine(), RunTimeErrorCause(error));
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

// A door directory (--dir) that cannot be used leaves no Natal-K.Dat to
// open: the same plain line and the same exit code as a file not found.
int ReportUnusableDirectory(const std::string& line) {
  std::unique_ptr<Console> console = Console::Open(ConsoleKind::kStream, /*full_screen=*/false);
  return EndOf(*console, [&] {
    console->ReportError(line);
    return editor_exit::kDataFileNotFound;
  });
}

// --dir DIR anywhere on the line (the last one counts), as the door takes
// it: the door directory, where Natal-K.Dat lies. Sets `directory`;
// returns the line for a --dir without its value, else empty.
std::string TakeDirectoryOptions(std::vector<std::string>& args, std::string& directory) {
  for (auto it = args.begin(); it != args.end();) {
    if (*it != "--dir") {
      ++it;
      continue;
    }
    if (it + 1 == args.end() || (it + 1)->empty()) return "--dir needs the door directory";
    directory = *(it + 1);
    it = args.erase(it, it + 2);
  }
  return {};
}

}  // namespace

int NatalEMain(int argc, char** argv) {
  IgnoreBrokenPipes();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string directory;
  const std::string option_error = TakeDirectoryOptions(args, directory);
  // Asked before anything is opened: the answer touches no file and no screen.
  if (const std::optional<std::string> text = NatalEInformation(args)) {
    return WriteInformation(*text);
  }
  if (!option_error.empty()) return ReportUnusableDirectory(option_error);
  if (!directory.empty()) {
    if (const std::string line = EnterDoorDirectory(directory); !line.empty()) {
      return ReportUnusableDirectory(line);
    }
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
