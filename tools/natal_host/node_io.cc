#include "tools/natal_host/node_io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace natal::host {
namespace {

// ESC [ 0 m: the terminal's own colours again, after the door's last.
constexpr const char* kResetAttributes = "\x1b[0m";

}  // namespace

std::string CallLength(SteadyClock::duration length) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length).count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

bool ReadCaller(Node& node) {
  char buffer[4096];
  const ssize_t n = read(node.sock, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  if (n <= 0) {
    CallerGone(node);
    return false;
  }
  const std::string typed = node.telnet.Receive({buffer, static_cast<std::size_t>(n)});
  if (node.telnet.failed()) {
    CallerGone(node);
    return false;
  }
  bool answered = false;
  if (node.phase == Phase::kLogin) {
    node.telnet.Send(node.login.Feed(typed));
    answered = node.login.done();
  } else if (node.phase == Phase::kDoor && node.door_fd >= 0) {
    node.to_door += typed;
    WriteDoor(node);
  }
  // While closing, what the caller types goes nowhere.
  if (node.sock >= 0) FlushCaller(node);
  return answered;
}

void FlushCaller(Node& node) {
  std::string& out = node.telnet.wire_out();
  while (node.sock >= 0 && !out.empty()) {
    const ssize_t n = send(node.sock, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      CallerGone(node);
      return;
    }
    out.erase(0, static_cast<std::size_t>(n));
  }
  if (node.sock >= 0 && out.empty() && node.phase == Phase::kClosing && !node.write_shut) {
    // Half close and read on until the client goes: a close with unread
    // input could reset the line and lose our last words.
    shutdown(node.sock, SHUT_WR);
    node.write_shut = true;
  }
}

bool ReadDoor(Node& node) {
  char buffer[4096];
  const ssize_t n = read(node.door_fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  if (n < 0 && errno == EAGAIN) return false;
  if (n <= 0) {
    // The door closed its end: it is ending; the reap says how.
    CloseDoorLine(node);
    return false;
  }
  const std::string_view data(buffer, static_cast<std::size_t>(n));
  // Already in the caller's character set: the door was told it.
  node.telnet.Send(data);
  FlushCaller(node);
  return true;
}

void WriteDoor(Node& node) {
  while (node.door_fd >= 0 && !node.to_door.empty()) {
    const ssize_t n =
        send(node.door_fd, node.to_door.data(), node.to_door.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      CloseDoorLine(node);
      return;
    }
    node.to_door.erase(0, static_cast<std::size_t>(n));
  }
}

void CloseDoorLine(Node& node) {
  if (node.door_fd >= 0) close(node.door_fd);
  node.door_fd = -1;
  node.to_door.clear();
}

void CallerGone(Node& node) {
  if (node.sock >= 0) close(node.sock);
  node.sock = -1;
  node.telnet.wire_out().clear();
  if (node.phase == Phase::kLogin) {
    Log(node.LogPrefix() + "caller hung up before the door, call " +
        CallLength(SteadyClock::now() - node.connected));
  }
  if (node.pid > 0) {
    // The door sees its line closed, as a dropped carrier, and ends with 1.
    CloseDoorLine(node);
  } else {
    Finish(node);
  }
}

void SayGoodbye(Node& node, const std::string& line, SteadyClock::duration hold) {
  node.phase = Phase::kClosing;
  node.deadline = SteadyClock::now() + hold;
  // The line may hold the caller's name, CP437 as the door shows it.
  node.telnet.Send(std::string(node.colours ? kResetAttributes : "") + "\r\n" +
                   CallerForm(node.charset, line) + "\r\n");
  FlushCaller(node);
}

void Finish(Node& node) {
  if (node.sock >= 0) close(node.sock);
  node.sock = -1;
  CloseDoorLine(node);
  if (node.status_fd >= 0) close(node.status_fd);
  node.status_fd = -1;
  if (node.errors_fd >= 0) close(node.errors_fd);
  node.errors_fd = -1;
  node.finished = true;
}

}  // namespace natal::host
