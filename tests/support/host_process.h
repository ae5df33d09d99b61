// natal-host as a child of a test: on a free port of the loopback (it binds
// port 0 and logs the port it got), its log read from a pipe, stopped with
// SIGTERM. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace natal::testing {

// A board for the host in `dir`: door/Natal-K.Cfg with drive Q:, a
// USERS.BBS holding the sysop, an empty SYSTEM.LOG, no Natal-K.Dat yet.
void WriteHostBoard(const std::string& dir);

// The built program `name` (NATAL_BUILD_DIR, else beside the tests).
std::string BuiltProgram(const std::string& name);

class HostProcess {
 public:
  // `env`: NAME=VALUE settings added to the host's environment.
  HostProcess(const std::string& board_dir, const std::vector<std::string>& extra_args = {},
              const std::vector<std::string>& env = {});
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // The port it listens on, 0 when it did not start.
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Waits until `count` log lines hold `text`.
  bool WaitForLog(const std::string& text, std::chrono::milliseconds limit, int count = 1);
  // The log lines read so far.
  const std::vector<std::string>& log() { return lines_; }
  // SIGTERM, then waits for its end and reads the rest of the log; the
  // exit status as waitpid gives it, or -1 when it did not end in time.
  int Stop(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The host's child processes (zombies included), from /proc.
  std::vector<pid_t> Children() const;

 private:
  // Reads what the pipe has within `timeout_ms`; false at its end.
  bool ReadLog(int timeout_ms);
  pid_t pid_ = -1;
  int log_fd_ = -1;
  int port_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
};

// A TCP connection to the host on the loopback address, or -1.
int Connect(int port);

}  // namespace natal::testing
