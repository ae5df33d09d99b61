// Natal-K's whole program once the entry has parsed the host's options:
// the door directory, the mode, then the run.
#pragma once

#include <string>
#include <vector>

#include "door/start_options.h"
#include "doorio/door_io.h"

namespace natal {

enum class NatalKMode { kDoorRun, kConfigEditor, kFlagReset };
// What the mode argument (`args` from it on, after --dir and -D) asks for:
// /C (either case) the configuration form, ON (ON, On, on) the flag reset,
// anything else (nothing, another switch) a door run.
NatalKMode ModeOf(const std::vector<std::string>& args);

// Natal-K's whole program for the host's options (parsed once, at the
// start): the door directory, the mode, then the run. Throws ProgramExit or
// RunTimeError to end; returns the exit code of a run that ends normally.
int RunNatalK(DoorIo& io, StartOptions options);

}  // namespace natal
