// Starting one node's door: Natal-K in the board's door directory, its
// drive Q: the node's folder, its COM1 one end of a socket pair that the
// host filters to and from the caller's telnet connection.
#pragma once

#include <sys/types.h>

#include <string>

namespace natal::host {

struct DoorLaunch {
  std::string door_path;  // the Natal-K program
  std::string door_dir;   // its current directory
  std::string drive_q;    // NATAL_DRIVE_Q
  std::string log_path;   // the door's standard output and error
};

// Forks and runs the door with `line` as its COM1 (the descriptor is given
// to the door as fd 3; the caller keeps and closes its copy). The door gets
// its own session, so a Ctrl-C on the host's terminal reaches only the host,
// which then ends its doors as hung-up calls. Returns the pid, or -1 with
// `error` set when no process could be made. A door that cannot be run
// ends with 127 after one line in its log.
pid_t SpawnDoor(const DoorLaunch& launch, int line, std::string& error);

}  // namespace natal::host
