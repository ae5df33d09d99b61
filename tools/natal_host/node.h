// One caller's node as the host's loop holds it: the caller's telnet
// socket, the door's line, its start report and standard error, and what
// waits to go each way. Every room of the host works on these.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/wait.h"
#include "tools/natal_host/log.h"
#include "tools/natal_host/login.h"
#include "tools/natal_host/telnet_link.h"

namespace natal::host {

// The programs' one monotonic clock, as the door's waits use it.
using SteadyClock = MonotonicClock;

inline constexpr std::size_t kBufferLimit = 64 * 1024;  // then the sender waits
// Every line the host writes to a caller fits a 79-column screen.
inline constexpr std::size_t kLineWidth = 79;

enum class Phase { kLogin, kDoor, kClosing };

struct Node {
  int number = 0;  // -1: a refused call, held until its goodbye has gone
  int sock = -1;
  int door_fd = -1;    // the host's end of the door's line; -1 for a DOOR32 door
  int status_fd = -1;  // the door's start report, until its exec or its failure
  int errors_fd = -1;  // the door's standard error, until its end
  DoorErrorLines errors;
  pid_t pid = -1;
  Phase phase = Phase::kLogin;
  TelnetLink telnet;
  LoginDialogue login;
  std::string address;  // the caller's, numeric
  std::string caller_name;
  std::string node_dir;  // the door's drive Q:, as the sysop knows it
  std::string to_door;
  std::string start_report;     // from the door's process: see StartFailure
  bool socket_to_door = false;  // DOOR32: the door reads and writes the socket itself
  bool colours = false;         // the caller's terminal takes colour sequences
  CallerCharset charset = CallerCharset::kCp437;  // and shows this character set
  bool write_shut = false;
  bool finished = false;
  SteadyClock::time_point connected = SteadyClock::now();
  SteadyClock::time_point deadline;
  explicit Node(CallerCharset offered) : login(offered) {}
  std::string LogPrefix() const { return "node " + std::to_string(number) + ": " + address + ": "; }
};

using Nodes = std::vector<std::unique_ptr<Node>>;

// h:mm:ss
std::string CallLength(SteadyClock::duration length);

}  // namespace natal::host
