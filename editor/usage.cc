#include "editor/usage.h"

#include <string_view>

#include "common/product.h"

namespace natal {
namespace {

constexpr char kUsage[] =
    "Usage: Natal-E                  edit Natal-K.Dat in the current directory\n"
    "       Natal-E --help | -h | --version\n"
    "\n"
    "Run it in the door directory. One record at a time; single keys:\n"
    "N next, P previous, F first, L last, A add, E edit, D delete, Q quit.\n"
    "The file is never created (run the door once, or : > Natal-K.Dat).\n"
    "Exit codes: 0 after Q, 1 when Natal-K.Dat cannot be opened, 255 on Ctrl-C.\n"
    "The manual page: man Natal-E (Natal-E.1).\n";

}  // namespace

std::optional<std::string> NatalEInformation(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  return product::Information(argv[1], "Natal-E", product::kEditorVersion, kUsage);
}

}  // namespace natal
