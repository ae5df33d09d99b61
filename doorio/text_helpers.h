// The directory test shared by the door's steps; letter case is
// platform/ascii.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_path.h"  // FileExists, the kit's directory search

namespace natal {

class Console;
struct DoorIo;

// Tests that `path` can be entered (leaving the current directory as it is)
// and gives it back with exactly one trailing backslash. On failure writes
// its message on the local screen and ends with exit code 6.
std::string CheckDirectory(Console& console, std::string_view path);
// The same within a door run: a directory this run has already found
// enterable (io.entered_directory) is not asked again.
std::string CheckDirectory(DoorIo& io, std::string_view path);

}  // namespace natal
