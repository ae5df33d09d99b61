// Scripted callers for natal-host on raw loopback sockets, all driven by one
// poll() loop: each waits for a text, answers, and may hang up at a chosen
// point. Minimal telnet: the host's option requests are read and left
// unanswered, which a telnet server must accept.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace natal::testing {

// Takes telnet commands out of the host's bytes, across calls.
class TelnetStrip {
 public:
  std::string Data(const char* bytes, std::size_t size);

 private:
  enum class State { kData, kCommand, kOption, kSub, kSubCommand };
  State state_ = State::kData;
};

struct CallStep {
  std::string wait;       // text the caller waits for, after the previous one
  std::string send;       // then sends this
  bool hang_up = false;   // and then hangs up
  bool abortive = false;  // with a reset instead of an orderly close
};

struct ScriptedCaller {
  ScriptedCaller(std::string caller_name, std::vector<CallStep> script)
      : name(std::move(caller_name)), steps(std::move(script)) {}
  std::string name;  // for messages
  std::vector<CallStep> steps;
  // Filled in by the run:
  std::string seen;  // what the host sent, telnet commands taken out
  std::size_t steps_done = 0;
  bool hung_up = false;
  bool saw_end = false;  // the host closed the call
};

// Connects every caller to the port at once and runs their scripts until
// each has hung up or seen the host close, or `limit` passes. False when
// the limit passed first.
bool RunCallers(int port, std::vector<ScriptedCaller>& callers, std::chrono::milliseconds limit);

}  // namespace natal::testing
