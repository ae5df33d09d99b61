// The options a host puts on Natal-K's line, all in one table: the
// caller's character set (--charset NAME), the door directory (--dir DIR),
// the drop file (-D PATH, --dropfile PATH) and the bulletin's directory
// (--bulletin DIR), anywhere on it, in any order. The first argument that is none of them (nor
// their values) is argument 1 of the mode rules (/C, ON, anything else a door run).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace natal {

struct StartOptions {
  CallerCharset charset = CallerCharset::kCp437;
  // --charset was on the line: it wins over a set the drop file names.
  bool charset_given = false;
  std::string door_directory;            // a host path; empty: the current directory
  std::optional<std::string> drop_file;  // a host path, as the host spells it
  // --bulletin DIR: write the birthday bulletin files into DIR (a host
  // path) instead of a door run.
  std::optional<std::string> bulletin_directory;
  std::vector<std::string> mode_args;  // the arguments that remain, in their order
  // The line's one error, "--dir needs the door directory": an option
  // without its value, or with one it does not take; else empty. Nothing
  // of the line is taken after it.
  std::string error;
  // The error is an early option's (--charset): the host must mend its door
  // line, so the run ends before any file, screen or line is touched. The
  // others are told on the screen, as the mode's own errors are.
  bool error_before_screen = false;
  // The arguments that start with '-' and are no option of Natal-K: hosts
  // pass extra ones, and the run goes on without them. The value that
  // follows an option of ours which takes one is never counted.
  std::vector<std::string> ignored;
};

// One option of the door's line.
struct StartOption {
  std::string_view name;
  // Sets the option's value in `options`; false for a value it does not
  // take. None for an option without a value (--help, -h, --version, which
  // the mode rules read).
  bool (*take)(std::string_view value, StartOptions& options) = nullptr;
  // The error after the option's name: "needs the door directory".
  std::string_view wants = {};
  // The values it takes, named after `wants` in the error.
  std::string (*values)() = nullptr;
  // Taken out of the whole line before the others, wherever it stands (the
  // value of another option included), and its error told before the screen.
  bool early = false;
};

// The usual value: a host path, not empty, taken whatever it looks like.
template <auto field>
bool TakePath(std::string_view value, StartOptions& options) {
  if (value.empty()) return false;
  options.*field = std::string(value);
  return true;
}
bool TakeCharset(std::string_view value, StartOptions& options);

// Every option Natal-K knows; an option is one line here (and its field in
// StartOptions).
inline constexpr StartOption kStartOptions[] = {
    {"--charset", TakeCharset, "wants", CallerCharsetChoices, true},
    {"--dir", TakePath<&StartOptions::door_directory>, "needs the door directory"},
    {"-D", TakePath<&StartOptions::drop_file>, "needs the path of the drop file"},
    {"--dropfile", TakePath<&StartOptions::drop_file>, "needs the path of the drop file"},
    {"--bulletin", TakePath<&StartOptions::bulletin_directory>,
     "needs the directory for the bulletin files"},
    {"--help"},
    {"-h"},
    {"--version"},
};

// A repeated option counts with its last value, as a host that adds its
// own to a line that already has one expects.
StartOptions ParseStartOptions(std::vector<std::string> args);

}  // namespace natal
