// The options a host puts before Natal-K's mode argument: the door
// directory (--dir DIR) and the drop file (-D PATH, --dropfile PATH), in
// any order. The first argument that is none of them is argument 1 of the
// mode rules (/C, ON, anything else a door run); what follows it is never
// looked at.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace natal {

struct StartOptions {
  std::string door_directory;            // a host path; empty: the current directory
  std::optional<std::string> drop_file;  // a host path, as the host spells it
  std::vector<std::string> mode_args;    // from the mode argument on
  std::string error;                     // an option without its value, else empty
};

// A repeated option counts with its last value, as a host that adds its
// own to a line that already has one expects.
StartOptions ParseStartOptions(const std::vector<std::string>& args);

}  // namespace natal
