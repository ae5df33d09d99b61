// The first step of a door run that the caller sees: a caller without time
// is sent away, the configured user flag of the board's last caller is
// cleared (the flag reset mode sets it), and the welcome banner is shown.
#pragma once

namespace natal {

struct DoorRun;

// Ends the program with exit code 6 when the caller has less than one
// minute left, before the configuration file is opened.
void TimeCheckAndWelcome(DoorRun& run);

}  // namespace natal
