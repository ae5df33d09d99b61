// Small text and directory helpers shared by the door.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_path.h"  // FileExists, the kit's directory search

namespace natal {

class Console;

// a-z to A-Z; every other byte unchanged.
std::string UpperCase(std::string_view text);

// The first character and every one after a space or a hyphen upper-cased,
// every other A-Z lower-cased: JOHN SMITH-JONES -> John Smith-Jones.
std::string CapitaliseName(std::string_view text);

// Tests that `path` can be entered (leaving the current directory as it is)
// and gives it back with exactly one trailing backslash. On failure writes
// its message on the local screen and ends with exit code 6.
std::string CheckDirectory(Console& console, std::string_view path);

}  // namespace natal
