// The options a host puts on Natal-K's line: the door directory (--dir DIR)
// and the drop file (-D PATH, --dropfile PATH), anywhere on it, in any
// order, as --charset is. The first argument that is none of them (nor
// their values) is argument 1 of the mode rules (/C, ON, anything else a
// door run).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace natal {

struct StartOptions {
  std::string door_directory;            // a host path; empty: the current directory
  std::optional<std::string> drop_file;  // a host path, as the host spells it
  std::vector<std::string> mode_args;    // the arguments that remain, in their order
  std::string error;                     // an option without its value, else empty
};

// A repeated option counts with its last value, as a host that adds its
// own to a line that already has one expects.
StartOptions ParseStartOptions(const std::vector<std::string>& args);

}  // namespace natal
