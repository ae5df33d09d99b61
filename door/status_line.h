// The two-line bar about the caller at the bottom of the sysop's screen
// (rows 24 and 25, white on blue), drawn once at the start of a door run
// straight into the screen, before local output is switched to standard
// output. Nothing of it goes to the caller.
#pragma once

#include <cstdint>

namespace natal {

class Console;
struct DoorRun;

// Blackens rows 2 to 24 and draws the bar. Stores the capitalised caller
// name and location back into the caller state. Reads line 1 of
// Natal-K.Cfg and the want-chat byte of EXITINFO.BBS there.
void DrawStatusLine(DoorRun& run);

}  // namespace natal
