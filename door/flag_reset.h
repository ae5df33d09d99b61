// `Natal-K ON`: sets the configured user flag of the board's last caller
// (the flag every door run clears again), shows the name, logs it. Works on
// the local screen and files only; the drop file is never read.
#pragma once

namespace natal {

struct DoorRun;

// Never returns: ends the program with exit code 0 whether or not a flag
// was changed (earlier on a failed file operation).
[[noreturn]] void RunFlagReset(DoorRun& run);

}  // namespace natal
