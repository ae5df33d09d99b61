// The options a host puts on Natal-K's line, all in one place: the
// caller's character set (--charset NAME), the door directory (--dir DIR),
// the drop file (-D PATH, --dropfile PATH) and the bulletin's directory
// (--bulletin DIR), anywhere on it, in any order. The first argument that is none of them (nor
// their values) is argument 1 of the mode rules (/C, ON, anything else a door run).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace natal {

struct StartOptions {
  CallerCharset charset = CallerCharset::kCp437;
  // --charset was on the line: it wins over a set the drop file names.
  bool charset_given = false;
  // A missing or unknown --charset NAME: the host must mend its door line,
  // so the run ends before any file, screen or line is touched.
  std::string charset_error;
  std::string door_directory;            // a host path; empty: the current directory
  std::optional<std::string> drop_file;  // a host path, as the host spells it
  // --bulletin DIR: write the birthday bulletin files into DIR (a host
  // path) instead of a door run.
  std::optional<std::string> bulletin_directory;
  std::vector<std::string> mode_args;  // the arguments that remain, in their order
  std::string error;                   // an option without its value, else empty
  // The arguments that start with '-' and are no option of Natal-K: hosts
  // pass extra ones, and the run goes on without them. The value that
  // follows an option of ours which takes one is never counted.
  std::vector<std::string> ignored;
};

// A repeated option counts with its last value, as a host that adds its
// own to a line that already has one expects.
StartOptions ParseStartOptions(std::vector<std::string> args);

// Takes every "--charset NAME" out of `args` (the others keep their order)
// and sets `charset` to the last NAME; left as it is without the option.
// Returns the one-line error for a missing or unknown NAME, else empty.
// The first step of ParseStartOptions.
std::string TakeCharsetOption(std::vector<std::string>& args, CallerCharset& charset);

}  // namespace natal
