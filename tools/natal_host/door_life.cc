#include "tools/natal_host/door_life.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ascii.h"
#include "tools/natal_host/door_process.h"
#include "tools/natal_host/log.h"
#include "tools/natal_host/node_files.h"
#include "tools/natal_host/node_io.h"
#include "tools/natal_host/user_file.h"

namespace natal::host {
namespace {

constexpr const char* kCannotStart = "Sorry, the door cannot be started now. Goodbye.";

// How the door is started for the node's caller: the drop file's kind
// says how it finds the file and its caller.
DoorLaunch LaunchFor(const Node& node, const DoorSetting& setting) {
  const CallerAnswers& caller = node.login.answers();
  const Board& board = setting.board;
  const DropKindInfo& kind = InfoOf(setting.options.drop);
  NodeCall call{.node = node.number,
                .caller = caller,
                .minutes = setting.options.minutes,
                .security_level = setting.options.security_level,
                .drop = kind.kind};
  DoorLaunch launch{.door_path = setting.options.door_path,
                    .args = {},
                    .door_dir = board.door_dir(),
                    .drive_q = board.node_dir(node.number),
                    .com1 = kind.line == DoorLine::kFiltered ? "fd:3" : "",
                    .line_on_stdio = kind.line == DoorLine::kStdio,
                    .prepare = {}};
  if (kind.named) {
    launch.args = {"-D", board.node_dir(node.number) + "/" + UpperCase(kind.file)};
  }
  if (!kind.charset_in_file) {
    launch.args.insert(launch.args.end(),
                       {"--charset", std::string(CallerCharsetName(caller.charset))});
  }
  // In the child: a lock on USERS.BBS held elsewhere must stall this
  // caller alone.
  launch.prepare = [board, call, name = node.caller_name](PreparedNode* prepared,
                                                          std::string* err) mutable {
    return KeepUserRecord(board, name, &call.user_record, err) &&
           PrepareNode(board, call, &prepared->output, &prepared->folder, err);
  };
  return launch;
}

// The door's process on the node: its line one end of a socket pair the
// host filters, or (DOOR32) the caller's socket itself.
bool Spawn(Node& node, const DoorLaunch& launch, std::string* err) {
  DoorChild child;
  if (node.socket_to_door) {
    if (!SpawnDoor(launch, node.sock, &child, err)) return false;
  } else {
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      *err = std::string("socketpair: ") + std::strerror(errno);
      return false;
    }
    const bool spawned = SpawnDoor(launch, pair[1], &child, err);
    close(pair[1]);
    if (!spawned) {
      close(pair[0]);
      return false;
    }
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    node.door_fd = pair[0];
  }
  node.pid = child.pid;
  node.status_fd = child.status;
  node.errors_fd = child.errors;
  return true;
}

// The door names its drive Q: as it reaches it; the sysop knows the
// folder by its path.
std::string WithNodePath(std::string line, const std::string& node_dir) {
  const std::string_view drive = kDriveQPath;
  for (auto at = line.find(drive); at != std::string::npos; at = line.find(drive, at)) {
    const std::size_t end = at + drive.size();
    if (end < line.size() && line[end] >= '0' && line[end] <= '9') {
      at = end;  // another descriptor's
      continue;
    }
    line.replace(at, drive.size(), node_dir);
    at += node_dir.size();
  }
  return line;
}

void LogDoorErrors(const Node& node, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    Log(node.LogPrefix() + node.caller_name + ": door: " + WithNodePath(line, node.node_dir));
  }
}

}  // namespace

void StartDoor(Node& node, const DoorSetting& setting, SteadyClock::duration hold) {
  const CallerAnswers& caller = node.login.answers();
  node.caller_name = CapitaliseName(FullName(caller));
  node.colours = caller.ansi;
  node.charset = caller.charset;
  node.socket_to_door = InfoOf(setting.options.drop).line == DoorLine::kSocket;
  node.node_dir = setting.board.node_dir(node.number);
  // Keys typed after the last answer in the same burst: a filtered door
  // gets them; a DOOR32 door reads the socket itself, past them.
  node.to_door = node.socket_to_door ? std::string() : node.login.TakeLeftover();
  std::string error;
  if (!Spawn(node, LaunchFor(node, setting), &error)) {
    Log(node.LogPrefix() + node.caller_name + ": cannot start the door: " + error);
    SayGoodbye(node, kCannotStart, hold);
    return;
  }
  node.phase = Phase::kDoor;
  WriteDoor(node);
}

void ReadStatus(Node& node) {
  char buffer[512];
  for (;;) {
    const ssize_t n = read(node.status_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n > 0) {
      node.start_report.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    break;
  }
  close(node.status_fd);
  node.status_fd = -1;
  if (StartFailure(node.start_report).empty()) {
    Log(node.LogPrefix() + node.caller_name + ": door started (pid " + std::to_string(node.pid) +
        ")");
  }
}

// Drained, the door having ended: a pipe's worth at most, as a process it
// left behind that writes on and on must not hold the loop.
void ReadErrors(Node& node, bool drain) {
  constexpr int kDrainReads = 16;  // 64 KiB, a pipe's worth
  char buffer[4096];
  for (int reads = 0; reads < kDrainReads;) {
    const ssize_t n = read(node.errors_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (drain) LogDoorErrors(node, node.errors.End());
      return;
    }
    if (n <= 0) {
      // Its end: every process that held it has closed it.
      LogDoorErrors(node, node.errors.End());
      close(node.errors_fd);
      node.errors_fd = -1;
      return;
    }
    LogDoorErrors(node, node.errors.Take({buffer, static_cast<std::size_t>(n)}));
    if (!drain) return;
    ++reads;
  }
}

void DoorEnded(Node& node, int code, SteadyClock::duration hold) {
  // The child has ended, so its report is whole, and what it said on its
  // standard error comes before its exit code in the log (a process it left
  // behind may write more later).
  if (node.status_fd >= 0) ReadStatus(node);
  if (node.errors_fd >= 0) ReadErrors(node, true);
  const std::string start_failure = StartFailure(node.start_report);
  const bool started = start_failure.empty();
  if (started) {
    Log(node.LogPrefix() + node.caller_name + ": Natal-K ended with exit code " +
        std::to_string(code) + ", call " + CallLength(SteadyClock::now() - node.connected) +
        " (pid " + std::to_string(node.pid) + ")");
  } else {
    Log(node.LogPrefix() + node.caller_name + ": cannot start the door: " + start_failure);
  }
  node.pid = -1;
  // What the door wrote before it ended is still in the pair; pass it on.
  // Only what is there now: a process the door left behind may hold its
  // end open, and waiting for that end would stop every node.
  while (node.door_fd >= 0 && ReadDoor(node)) {
  }
  CloseDoorLine(node);
  if (node.socket_to_door && node.sock >= 0) {
    // The door had the socket blocking (its flags are shared with ours).
    fcntl(node.sock, F_SETFL, fcntl(node.sock, F_GETFL) | O_NONBLOCK);
  }
  if (node.sock < 0) {
    Finish(node);
    return;
  }
  if (!started) {
    SayGoodbye(node, kCannotStart, hold);
    return;
  }
  // The exit code is for the sysop's log; the caller hears words.
  SayGoodbye(node, "Back at the host. Goodbye, " + node.caller_name + "!", hold);
}

}  // namespace natal::host
