/*
 * Answers a request for information from the first remaining argument alone and returns the text
 * without printing it. NatalEMain writes whatever comes back and ends before it opens the data
 * file.
 */
#include "editor/usage.h"

#include <string_view>

#include "common/product.h"

namespace natal {
namespace {

constexpr char kUsage[] =
    "Usage: Natal-E                  edit Natal-K.Dat in the current directory\n"
    "       Natal-E --dir DIR        edit DIR/Natal-K.Dat (DIR: the door directory)\n"
    "       Natal-E --help | -h | --version\n"
    "\n"
    "Run it in the door directory, or name it with --dir (anywhere on the\n"
    "line). One record at a time;\n"
    "single keys:\n"
    "N next, P previous, F first, L last, A add, E edit, D delete, Q quit.\n"
    "The file is never created (run the door once, or : > Natal-K.Dat).\n"
    "Exit codes: 0 after Q, 1 when Natal-K.Dat cannot be opened (or the --dir\n"
    "directory cannot be entered), 255 on Ctrl-C.\n"
    "The manual page: man Natal-E (Natal-E.1).\n";

}  // namespace

std::optional<std::string> NatalEInformation(const std::vector<std::string>& args) {
  // args[0] needs at least one element; a start with no arguments, or with only --dir DIR, arrives
  // here empty.
  if (args.empty()) return std::nullopt;
  return product::Information(args[0], "Natal-E", product::kEditorVersion, kUsage);
}

}  // namespace natal
