// `Natal-K /C`: the boxed form on which the sysop types the three values of
// Natal-K.Cfg. The values start empty every time (the old file is not read);
// Save writes all four lines and logs it, Quit writes nothing. Keys come from
// the local keyboard through GetKey, so keys piped into standard input work
// as well as a terminal.
#pragma once

#include <string>

namespace natal {

class Console;
struct DoorConfig;
struct DoorRun;

// Never returns: the program ends with exit code 0 after Save or Quit (or
// with the error number of a failed file operation).
[[noreturn]] void RunConfigEditor(DoorRun& run);

// Rows 1 to 13 of the form.
void DrawConfigScreen(Console& console);

// Command keys 1, 2, 3 (edit a field), S (save), Q (quit) in either case;
// every other key is ignored.
[[noreturn]] void ConfigKeyLoop(DoorRun& run, DoorConfig& config);

}  // namespace natal
