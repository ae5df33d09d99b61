/*
 * Plays scripted telnet callers against a local port from one thread. RunCallers connects them
 * all, then a poll() loop reads what arrives, strips telnet commands, appends the rest to that
 * caller's transcript and lets Advance answer the steps whose text is now there. A descriptor of
 * -1 marks a finished line, and the loop ends when every line is finished or the time is up. Lines
 * and callers share their index.
 */
#include "tests/host/soak_callers.h"
#include "tests/support/host_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace natal::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Line {
  int fd = -1;
  TelnetStrip strip;
  // Offset in the caller's seen text just past the last match. A later step can't match text
  // already used, so two waits for the same prompt need it to arrive twice.
  std::size_t search_from = 0;
};

void HangUp(Line& line, bool abortive) {
  if (abortive) {
    // Lingering with a zero timeout makes close() reset the connection and drop unsent data.
    const linger reset{1, 0};
    setsockopt(line.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  close(line.fd);
  line.fd = -1;
}

// Answers every step whose text has arrived.
void Advance(ScriptedCaller& caller, Line& line) {
  while (line.fd >= 0 && caller.steps_done < caller.steps.size()) {
    const CallStep& step = caller.steps[caller.steps_done];
    const auto at = caller.seen.find(step.wait, line.search_from);
    if (at == std::string::npos) return;
    line.search_from = at + step.wait.size();
    if (!step.send.empty()) {
      send(line.fd, step.send.data(), step.send.size(), MSG_NOSIGNAL);
    }
    ++caller.steps_done;
    if (step.hang_up) {
      HangUp(line, step.abortive);
      caller.hung_up = true;
    }
  }
}

}  // namespace

std::string TelnetStrip::Data(const char* bytes, std::size_t size) {
  constexpr std::uint8_t kIac = 255;
  constexpr std::uint8_t kSb = 250;
  constexpr std::uint8_t kSe = 240;
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kCommand;
        } else {
          out.push_back(static_cast<char>(b));
        }
        break;
      case State::kCommand:
        if (b == kIac) {
          out.push_back(static_cast<char>(b));
          state_ = State::kData;
        } else if (b == kSb) {
          state_ = State::kSub;
        } else {
          // 251 to 254 are followed by one option byte, which kOption swallows; a lower command
          // such as 241 is complete in itself.
          state_ = b >= 251 ? State::kOption : State::kData;
        }
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kIac) state_ = State::kSubCommand;
        break;
      case State::kSubCommand:
        state_ = b == kSe ? State::kData : State::kSub;
        break;
    }
  }
  return out;
}

bool RunCallers(int port, std::vector<ScriptedCaller>& callers, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  std::vector<Line> lines(callers.size());
  for (std::size_t i = 0; i < callers.size(); ++i) lines[i].fd = Connect(port);
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::size_t> who;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].fd < 0) continue;
      fds.push_back({lines[i].fd, POLLIN, 0});
      who.push_back(i);
    }
    if (fds.empty()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    // A timeout or an interrupted poll goes round again, where the remaining time decides whether
    // to stop.
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      ScriptedCaller& caller = callers[who[k]];
      Line& line = lines[who[k]];
      char buffer[4096];
      const ssize_t n = read(line.fd, buffer, sizeof buffer);
      // A read error, such as a reset from the host, counts as the end of the call too.
      if (n <= 0) {
        close(line.fd);
        line.fd = -1;
        caller.saw_end = true;
        continue;
      }
      caller.seen += line.strip.Data(buffer, static_cast<std::size_t>(n));
      Advance(caller, line);
    }
  }
  for (Line& line : lines) {
    if (line.fd >= 0) close(line.fd);
  }
  return false;
}

}  // namespace natal::testing
