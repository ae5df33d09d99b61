#include "doorio/text_helpers.h"

#include <algorithm>
#include <string>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

// The abort line on the local screen; with no screen at all (the caller on
// the door's standard I/O) on standard error, or the sysop would see exit
// code 6 and never learn why.
[[noreturn]] void AbortWith(Console& console, std::string_view line, std::string_view cause) {
  console.ReportError(line, cause);
  throw ProgramExit{exit_code::kDirectoryUnusable};
}

// The directory as the screen's abort line names it: in upper case, as DOS
// showed it, and as DOS took it, cut to its first 79 characters; a host
// path too. The cause on standard error spells the host path as it is.
std::string ShownPath(std::string_view path) {
  return UpperCase(path.substr(0, std::min(path.size(), kDosNameLimit)));
}

}  // namespace

std::string CheckDirectory(Console& console, std::string_view path) {
  // `/` separates as `\` does, so a Linux path typed with its trailing
  // slash is the same directory, and the message names it without one.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  if (!CurrentDirectoryReadable()) {
    AbortWith(console, "Error reading current directory!  Aborting...",
              "the door's current directory was removed or cannot be read: start it in the door "
              "directory");
  }
  // Entering the directory and coming back is only a test that it can be
  // entered; asking that directly leaves the current directory alone even
  // when coming back would fail.
  if (!DosDirectoryEnterable(path)) {
    AbortWith(console, "Cannot change to directory " + ShownPath(path) + "! Aborting...",
              "the QuickBBS directory (line 1 of Natal-K.Cfg): " + DirectoryProblem(path));
  }
  return std::string(path) + "\\";
}

std::string CheckDirectory(DoorIo& io, std::string_view path) {
  std::string_view bare = path;
  if (!bare.empty() && (bare.back() == '\\' || bare.back() == '/')) bare.remove_suffix(1);
  const std::string_view entered = io.entered_directory;
  if (!entered.empty() && entered.substr(0, entered.size() - 1) == bare)
    return io.entered_directory;
  io.entered_directory = CheckDirectory(io.services.console, path);
  return io.entered_directory;
}

}  // namespace natal
