// The calls the host takes and the ones it refuses (as tmux's server.c
// accepts its clients): the listener, the node a taken call gets (the lowest
// free number, at most --per-address at once from one address), and the
// words a refused caller hears, logged once per burst from one address.
#pragma once

#include <map>
#include <string>

#include "tools/natal_host/board.h"
#include "tools/natal_host/node.h"
#include "tools/natal_host/options.h"

namespace natal::host {

// Binds the first address the name or number gives (IPv4 or IPv6) and
// sets `fd` (non-blocking). False with `err` set.
bool OpenListener(const HostOptions& options, int* fd, std::string* err);
// The address and port the listener has, for the log.
std::string BoundAddress(int fd);

class Admission {
 public:
  Admission(const HostOptions& options, const Board& board, int listener)
      : options_(options), board_(board), listener_(listener) {}
  // The listener to poll this round, or -1 (stopped, or out of
  // descriptors for a while: the listener stays readable then, so it is
  // left out of the poll lest the loop spin).
  int Listening(SteadyClock::time_point now);
  // Takes the calls waiting, a bounded number per round, onto `nodes`.
  void Accept(Nodes& nodes);
  // A node's descriptors are free again.
  void NodeFreed() { paused_ = false; }
  // Logs the refusals of bursts that have ended (`all`: of every burst).
  void LogRefusals(bool all);
  // When LogRefusals or the end of a pause is due next.
  SteadyClock::time_point NextDue() const;
  // No more calls: the listener closed, every burst logged.
  void Stop();

 private:
  void OpenNode(Nodes& nodes, int sock, const std::string& address, int number);
  void Refuse(Nodes& nodes, int sock, const std::string& address, const std::string& goodbye,
              const std::string& reason, const std::string& detail);

  const HostOptions& options_;
  const Board& board_;
  int listener_;
  bool paused_ = false;
  SteadyClock::time_point resume_;
  // The refusals of a burst from one address not logged yet.
  struct RefusalBurst {
    int count = 0;  // since `since`, the burst's first (logged) not counted
    SteadyClock::time_point since;
    SteadyClock::time_point last;
    std::string reason;  // the latest's
  };
  std::map<std::string, RefusalBurst> refusals_;
};

}  // namespace natal::host
