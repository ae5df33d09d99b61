// A node's door from its start to its end (as tmux's job.c is a job's):
// started once the caller has answered, its start report and standard
// error read into the log, and, once reaped, its exit code logged and the
// caller told goodbye.
#pragma once

#include "tools/natal_host/board.h"
#include "tools/natal_host/node.h"
#include "tools/natal_host/options.h"

namespace natal::host {

// What every door of the host shares.
struct DoorSetting {
  const HostOptions& options;
  const Board& board;
};

// Starts the door for the node's caller, whose answers are in; a door that
// cannot start is logged and the caller told so, the call ending within
// `hold`.
void StartDoor(Node& node, const DoorSetting& setting, SteadyClock::duration hold);
// Reads the door's start report; logs its start once it has run.
void ReadStatus(Node& node);
// What the door wrote on its standard error, into the log with the node:
// the cause behind its exit code. `drain`: all there is now, the door
// having ended; else one read, so that a chatty door stalls no other node.
void ReadErrors(Node& node, bool drain);
// The door's process ended with `code`: logged, its last output passed on
// and the caller told goodbye within `hold`.
void DoorEnded(Node& node, int code, SteadyClock::duration hold);

}  // namespace natal::host
