#include "tools/natal_host/admission.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "tools/natal_host/log.h"
#include "tools/natal_host/node_io.h"

namespace natal::host {
namespace {

using namespace std::chrono_literals;

constexpr auto kLoginLimit = 180s;  // to answer the questions, then the node is freed
constexpr auto kAcceptPause = 1s;   // out of descriptors: try again after this
// A refused caller is told in one non-blocking write. So that the words are
// not lost to a reset, a few refused sockets at once are held, half closed,
// until the caller goes or this passes; any more are closed at once.
constexpr int kHeldRefusals = 16;
constexpr auto kRefusalHold = 3s;
// Refusals from one address are logged once per burst: the first at once,
// then a count when the address has been quiet this long, or this often.
constexpr auto kBurstQuiet = 2s;
constexpr auto kBurstReport = 60s;
constexpr std::size_t kBurstsKept = 256;  // more addresses share one count
// Calls taken per round of the loop, so a flood of them never keeps the
// loop from the nodes on line.
constexpr int kAcceptsPerRound = 64;

// A numeric address for the log and the per-address count: an IPv4 caller
// reaching an IPv6 socket is still its IPv4 address; IPv6 in brackets.
std::string AddressText(const sockaddr_storage& address, socklen_t size, bool with_port) {
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "0";
  getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host, port,
              sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  std::string text = host;
  if (text.starts_with("::ffff:") && text.find('.') != std::string::npos) text.erase(0, 7);
  const bool v6 = text.find(':') != std::string::npos;
  if (!with_port) return v6 ? "[" + text + "]" : text;
  return (v6 ? "[" + text + "]" : text) + ":" + port;
}

int FreeNodeNumber(const Nodes& nodes) {
  std::set<int> used;
  for (const auto& node : nodes) used.insert(node->number);
  for (int n = 1; n <= kMaxNodes; ++n) {
    if (!used.contains(n)) return n;
  }
  return 0;
}

int CallsFrom(const Nodes& nodes, const std::string& address) {
  return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [&](const auto& node) {
    return node->number > 0 && !node->finished && node->address == address;
  }));
}

}  // namespace

bool OpenListener(const HostOptions& options, int* fd, std::string* err) {
  const std::string where = options.listen_address + " port " + std::to_string(options.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(options.listen_address.c_str(), std::to_string(options.port).c_str(),
                             &hints, &found);
  if (rc != 0) {
    *err = "cannot listen on " + where + ": " + gai_strerror(rc);
    return false;
  }
  *fd = -1;
  for (const addrinfo* a = found; a != nullptr && *fd < 0; a = a->ai_next) {
    *fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    const int on = 1;
    if (*fd >= 0 && setsockopt(*fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        bind(*fd, a->ai_addr, a->ai_addrlen) == 0 && listen(*fd, 64) == 0) {
      break;
    }
    // Every way an address fails says why, a socket() that failed too.
    *err = "cannot listen on " + where + ": " + std::strerror(errno);
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  freeaddrinfo(found);
  return *fd >= 0;
}

std::string BoundAddress(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return AddressText(address, size, true);
}

int Admission::Listening(SteadyClock::time_point now) {
  if (paused_ && now >= resume_) paused_ = false;
  return paused_ ? -1 : listener_;
}

void Admission::Accept(Nodes& nodes) {
  for (int taken = 0; listener_ >= 0 && taken < kAcceptsPerRound; ++taken) {
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    const int sock = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peer_size,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (sock < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        Log(std::string("cannot take a call now: ") + std::strerror(errno));
        paused_ = true;
        resume_ = SteadyClock::now() + kAcceptPause;
      }
      return;  // EAGAIN, or a caller who left before we took them
    }
    const std::string address = AddressText(peer, peer_size, false);
    const int from_address = CallsFrom(nodes, address);
    const int number = FreeNodeNumber(nodes);
    if (from_address >= options_.per_address) {
      Refuse(nodes, sock, address,
             "Too many calls from your address at once; please call again later.",
             "too many calls from that address at once",
             std::to_string(from_address) + " calls from that address already (--per-address " +
                 std::to_string(options_.per_address) + ")");
      continue;
    }
    if (number == 0) {
      Refuse(nodes, sock, address, "All nodes are busy; please call again later.",
             "all nodes are busy", "all " + std::to_string(kMaxNodes) + " nodes are busy");
      continue;
    }
    OpenNode(nodes, sock, address, number);
  }
}

// A taken call on its node: the board's greeting and the login's first question.
void Admission::OpenNode(Nodes& nodes, int sock, const std::string& address, int number) {
  // Each key is a small segment; without this every call would start
  // with a Nagle wait for the acknowledgement of the first.
  const int on = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto node = std::make_unique<Node>(options_.utf8 ? CallerCharset::kUtf8 : CallerCharset::kCp437);
  node->sock = sock;
  node->address = address;
  node->number = number;
  node->telnet.Negotiate();
  const std::string node_text = " (natal-host), node " + std::to_string(number);
  node->telnet.Send("\r\n" + board_.board_name.substr(0, kLineWidth - node_text.size()) +
                    node_text + "\r\n\r\n" + node->login.Start());
  node->deadline = SteadyClock::now() + kLoginLimit;
  FlushCaller(*node);
  nodes.push_back(std::move(node));
}

void Admission::Refuse(Nodes& nodes, int sock, const std::string& address,
                       const std::string& goodbye, const std::string& reason,
                       const std::string& detail) {
  const auto now = SteadyClock::now();
  auto burst = refusals_.find(address);
  if (burst != refusals_.end()) {
    ++burst->second.count;
    burst->second.last = now;
    burst->second.reason = reason;
  } else if (refusals_.size() < kBurstsKept) {
    Log("refused a call from " + address + ": " + detail);
    refusals_[address] = {.count = 0, .since = now, .last = now, .reason = reason};
  } else {
    RefusalBurst& others = refusals_["other addresses"];
    if (others.count++ == 0) others.since = now;
    others.last = now;
    others.reason = reason;
  }
  const std::string text = "\r\n" + goodbye + "\r\n";
  [[maybe_unused]] const ssize_t n =
      send(sock, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  const auto held = std::count_if(nodes.begin(), nodes.end(), [](const auto& node) {
    return node->number < 0 && !node->finished;
  });
  if (held >= kHeldRefusals) {
    close(sock);
    return;
  }
  // Half closed and read until the caller goes, as any goodbye.
  shutdown(sock, SHUT_WR);
  auto node = std::make_unique<Node>(CallerCharset::kCp437);
  node->sock = sock;
  node->address = address;
  node->number = -1;
  node->phase = Phase::kClosing;
  node->write_shut = true;
  node->deadline = now + kRefusalHold;
  nodes.push_back(std::move(node));
}

void Admission::LogRefusals(bool all) {
  const auto now = SteadyClock::now();
  for (auto burst = refusals_.begin(); burst != refusals_.end();) {
    RefusalBurst& b = burst->second;
    const bool over = all || now - b.last >= kBurstQuiet;
    if (!over && now - b.since < kBurstReport) {
      ++burst;
      continue;
    }
    if (b.count > 0) {
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(b.last - b.since).count();
      Log(std::to_string(b.count) + " more refused from " + burst->first + " in " +
          std::to_string(seconds) + " s (" + b.reason + ")");
    }
    if (over) {
      burst = refusals_.erase(burst);
    } else {
      b.count = 0;
      b.since = now;
      ++burst;
    }
  }
}

SteadyClock::time_point Admission::NextDue() const {
  auto next = SteadyClock::time_point::max();
  if (paused_) next = resume_;
  for (const auto& [address, burst] : refusals_) {
    next = std::min({next, burst.last + kBurstQuiet, burst.since + kBurstReport});
  }
  return next;
}

void Admission::Stop() {
  LogRefusals(true);
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

}  // namespace natal::host
