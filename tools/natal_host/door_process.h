// Starting one node's door: Natal-K in the board's door directory, its
// drive Q: the node's folder, its COM1 either one end of a socket pair that
// the host filters to and from the caller's telnet connection, or (DOOR32)
// the caller's socket itself.
//
// Everything that may wait on the disk (the USERS.BBS lock held by another
// program, its read, the fsync, the node's files) runs in the forked child
// before the exec, so the host's one event loop never waits for it. The child
// reports a failure of those steps on a status pipe that the exec closes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace natal::host {

// What `prepare` makes in the child for the door.
struct PreparedNode {
  int output = -1;  // the door's standard output
  int folder = -1;  // the node's folder, open; -1: drive Q: by its path
};

// The door's drive Q: is the node folder `prepare` opened, reached through
// this descriptor (NATAL_DRIVE_Q=/proc/self/fd/6), not by its name: a folder
// swapped for a link while the caller is on cannot send the door's writes
// (its login line, a flag) into the directory the link leads to.
inline constexpr int kDriveQFd = 6;
inline constexpr const char* kDriveQPath = "/proc/self/fd/6";

struct DoorLaunch {
  std::string door_path;          // the Natal-K program
  std::vector<std::string> args;  // after its name
  std::string door_dir;           // its current directory
  std::string drive_q;            // NATAL_DRIVE_Q where no /proc shows the folder
  std::string com1;               // NATAL_COM1; empty: unset, the drop file names the line
  bool line_on_stdio = false;     // the line is standard input and output, not descriptor 3
  // Runs in the child before the exec and makes the node's files; false
  // with `err` the reason the door cannot start.
  std::function<bool(PreparedNode* node, std::string* err)> prepare;
};

// The longest the child waits for the steps of `prepare` (a lock held by
// another program), then the call is refused.
inline constexpr unsigned kPrepareLimitSeconds = 30;

// The door's process as the host holds it.
struct DoorChild {
  pid_t pid = -1;
  // The read end of the status pipe (non-blocking), whose whole text up to
  // its end of file is the start report: see StartFailure.
  int status = -1;
  // The read end of a pipe (non-blocking) that is the door's standard error.
  int errors = -1;
};

// Forks and runs the door with `line` as its descriptor 3 (the caller keeps
// and closes its copy). The door gets its own session, so a Ctrl-C on the
// host's terminal reaches only the host, which then ends its doors as
// hung-up calls. False with `err` set when no process could be made.
bool SpawnDoor(const DoorLaunch& launch, int line, DoorChild* child, std::string* err);

// Why the door did not start, from the whole start report; empty when it
// runs. The child writes a mark just before its exec, so a child killed
// while it waited (the host stopping) is not taken for a door.
std::string StartFailure(const std::string& report);

}  // namespace natal::host
