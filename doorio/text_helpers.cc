#include "doorio/text_helpers.h"

#include <string>

#include "doorio/exit_codes.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The abort line on the local screen; with no screen at all (the caller on
// the door's standard I/O) on standard error, or the sysop would see exit
// code 6 and never learn why.
[[noreturn]] void AbortWith(Console& console, std::string_view line) {
  console.ReportError(line);
  throw ProgramExit{exit_code::kDirectoryUnusable};
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = Upper(c);
  return result;
}

std::string CapitaliseName(std::string_view text) {
  std::string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    const bool starts_word = i == 0 || result[i - 1] == ' ' || result[i - 1] == '-';
    result[i] = starts_word ? Upper(result[i]) : Lower(result[i]);
  }
  return result;
}

std::string CheckDirectory(Console& console, std::string_view path) {
  // `/` separates as `\` does, so a Linux path typed with its trailing
  // slash is the same directory, and the message names it without one.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  if (!CurrentDirectoryReadable()) {
    AbortWith(console, "Error reading current directory!  Aborting...");
  }
  // Entering the directory and coming back is only a test that it can be
  // entered; asking that directly leaves the current directory alone even
  // when coming back would fail.
  if (!DosDirectoryEnterable(path)) {
    AbortWith(console, "Cannot change to directory " + UpperCase(path) + "! Aborting...");
  }
  return std::string(path) + "\\";
}

}  // namespace natal
