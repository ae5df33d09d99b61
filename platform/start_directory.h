// The door directory a host names on the command line (--dir), entered once
// at the start, so every later name is taken from it as from a directory
// the program was started in.
#pragma once

#include <optional>
#include <string>

namespace natal {

// `path` (a host path, as the host spells it) as seen from the current
// directory, so it still names the same file once another directory is
// entered: an absolute path as it is, a relative one behind the current
// directory. Nothing when that directory cannot be read back.
std::optional<std::string> FromCurrentDirectory(const std::string& path);

// Makes the door directory `path` (a host path) the current directory.
// Empty on success, else the one line that tells the sysop why not
// ("Cannot change to the door directory PATH: No such file or directory").
std::string EnterDoorDirectory(const std::string& path);

}  // namespace natal
