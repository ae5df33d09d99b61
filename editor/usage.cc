/*
 * Builds the help text from two fixed parts around a key list taken from kEditorCommands, so a
 * command's letter and help word are changed in that table, not here.
 */
#include "editor/usage.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "common/product.h"
#include "editor/commands.h"

namespace natal {
namespace {

constexpr std::string_view kUsageHead =
    "Usage: Natal-E                  edit Natal-K.Dat in the current directory\n"
    "       Natal-E --dir DIR        edit DIR/Natal-K.Dat (DIR: the door directory)\n"
    "       Natal-E --help | -h | --version\n"
    "\n"
    "Run it in the door directory, or name it with --dir (anywhere on the\n"
    "line). One record at a time;\n"
    "single keys:\n";
// These exit codes are plain text: keep them in step with editor_exit and kKeyboardExitCode.
constexpr std::string_view kUsageTail =
    "The file is never created (run the door once, or : > Natal-K.Dat).\n"
    "Exit codes: 0 after Q, 1 when Natal-K.Dat cannot be opened (or the --dir\n"
    "directory cannot be entered), 255 on Ctrl-C.\n"
    "The manual page: man Natal-E (Natal-E.1).\n";

// "N next, P previous, ..., Q quit.\n"
std::string CommandKeys() {
  std::string line;
  // Each pass picks the command whose help_place equals place, leaving the table in command-row
  // order: place 0 passes over A (4) and takes N. A help_place outside 0 to 7 would silently drop
  // its command from the list.
  for (std::size_t place = 0; place < std::size(kEditorCommands); ++place) {
    for (const EditorCommand& command : kEditorCommands) {
      if (command.help_place != static_cast<int>(place)) continue;
      if (!line.empty()) line += ", ";
      line += std::string(1, command.letter) + " " + std::string(command.help);
    }
  }
  return line + ".\n";
}

}  // namespace

std::optional<std::string> NatalEInformation(const std::vector<std::string>& args) {
  // A start with no arguments, or only --dir DIR, ends here; args[0] below needs an element.
  if (args.empty()) return std::nullopt;
  return product::Information(args[0], "Natal-E", product::kEditorVersion,
                              std::string(kUsageHead) + CommandKeys() + std::string(kUsageTail));
}

}  // namespace natal
