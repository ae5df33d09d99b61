#include "tools/natal_host/host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/descriptor.h"
#include "platform/wait.h"
#include "tools/natal_host/board.h"
#include "tools/natal_host/door_process.h"
#include "tools/natal_host/log.h"
#include "tools/natal_host/login.h"
#include "tools/natal_host/telnet_link.h"

namespace natal::host {
namespace {

using SteadyClock = MonotonicClock;  // the programs' one monotonic clock
using namespace std::chrono_literals;

constexpr std::size_t kBufferLimit = 64 * 1024;  // then the sender waits
constexpr auto kLoginLimit = 180s;               // to answer the questions, then the node is freed
constexpr auto kClosingLimit = 10s;              // for the last words to leave
constexpr auto kStopLimit = 5s;                  // doors get SIGKILL after this
constexpr auto kAcceptPause = 1s;                // out of descriptors: try again after this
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

enum class Phase { kLogin, kDoor, kClosing };

struct Node {
  int number = 0;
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

// h:mm:ss
std::string CallLength(SteadyClock::duration length) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length).count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

// Every line the host writes to a caller fits a 79-column screen.
constexpr std::size_t kLineWidth = 79;
// ESC [ 0 m: the terminal's own colours again, after the door's last.
constexpr const char* kResetAttributes = "\x1b[0m";

std::string DefaultDoorPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "Natal-K";
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "Natal-K";
}

// Binds the first address the name or number gives (IPv4 or IPv6).
int OpenListener(const HostOptions& options, std::string& error) {
  const std::string where = options.listen_address + " port " + std::to_string(options.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(options.listen_address.c_str(), std::to_string(options.port).c_str(),
                             &hints, &found);
  if (rc != 0) {
    error = "cannot listen on " + where + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    const int on = 1;
    if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 64) == 0) {
      break;
    }
    // Every way an address fails says why, a socket() that failed too.
    error = "cannot listen on " + where + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

std::string BoundAddress(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return AddressText(address, size, true);
}

class Host {
 public:
  Host(const HostOptions& options, Board board, int listener, int signals)
      : options_(options), board_(std::move(board)), listener_(listener), signals_(signals) {}
  int Run();

 private:
  // What a polled descriptor of a node carries.
  enum class Line { kCaller, kDoor, kStatus, kErrors };
  struct Watched {
    Node* node;
    Line line;
  };
  void WatchNode(Node& node, std::vector<pollfd>& fds, std::vector<Watched>& owners);
  void Serve(const Watched& watched, const pollfd& polled);
  void Accept();
  void OpenNode(int sock, const std::string& address, int number);
  void ReadCaller(Node& node);
  void FlushCaller(Node& node);
  bool ReadDoor(Node& node);
  void WriteDoor(Node& node);
  void CallerGone(Node& node);
  void StartDoor(Node& node);
  DoorLaunch LaunchFor(const Node& node) const;
  void Reap();
  void DoorEnded(Node& node, int code);
  void SayGoodbye(Node& node, const std::string& line);
  void CloseDoorLine(Node& node);
  void Finish(Node& node);
  void HandleSignals();
  void BeginStop();
  void CheckDeadlines();
  int PollTimeout() const;
  int FreeNodeNumber() const;
  int CallsFrom(const std::string& address) const;
  void ReadStatus(Node& node);
  void ReadErrors(Node& node, bool drain);
  void LogDoorErrors(const Node& node, const std::vector<std::string>& lines);
  void Refuse(int sock, const std::string& address, const std::string& goodbye,
              const std::string& reason, const std::string& detail);
  void LogRefusals(bool all);

  const HostOptions& options_;
  Board board_;
  int listener_;
  int signals_;
  std::vector<std::unique_ptr<Node>> nodes_;
  bool stopping_ = false;
  SteadyClock::time_point stop_deadline_;
  bool killed_ = false;
  // Out of descriptors: the listener stays readable, so it is left out of
  // the poll until a node is freed or the pause ends, lest the loop spin.
  bool accept_paused_ = false;
  SteadyClock::time_point accept_resume_;
  // The refusals of a burst from one address not logged yet.
  struct RefusalBurst {
    int count = 0;  // since `since`, the burst's first (logged) not counted
    SteadyClock::time_point since;
    SteadyClock::time_point last;
    std::string reason;  // the latest's
  };
  std::map<std::string, RefusalBurst> refusals_;
};

int Host::FreeNodeNumber() const {
  std::set<int> used;
  for (const auto& node : nodes_) used.insert(node->number);
  for (int n = 1; n <= kMaxNodes; ++n) {
    if (!used.contains(n)) return n;
  }
  return 0;
}

int Host::CallsFrom(const std::string& address) const {
  return static_cast<int>(std::count_if(nodes_.begin(), nodes_.end(), [&](const auto& node) {
    return node->number > 0 && !node->finished && node->address == address;
  }));
}

void Host::Accept() {
  for (int taken = 0; taken < kAcceptsPerRound; ++taken) {
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    const int sock = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peer_size,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (sock < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        Log(std::string("cannot take a call now: ") + std::strerror(errno));
        accept_paused_ = true;
        accept_resume_ = SteadyClock::now() + kAcceptPause;
      }
      return;  // EAGAIN, or a caller who left before we took them
    }
    const std::string address = AddressText(peer, peer_size, false);
    const int from_address = CallsFrom(address);
    const int number = FreeNodeNumber();
    if (from_address >= options_.per_address) {
      Refuse(sock, address, "Too many calls from your address at once; please call again later.",
             "too many calls from that address at once",
             std::to_string(from_address) + " calls from that address already (--per-address " +
                 std::to_string(options_.per_address) + ")");
      continue;
    }
    if (number == 0) {
      Refuse(sock, address, "All nodes are busy; please call again later.", "all nodes are busy",
             "all " + std::to_string(kMaxNodes) + " nodes are busy");
      continue;
    }
    OpenNode(sock, address, number);
  }
}

// A taken call on its node: the board's greeting and the login's first question.
void Host::OpenNode(int sock, const std::string& address, int number) {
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
  nodes_.push_back(std::move(node));
}

void Host::Refuse(int sock, const std::string& address, const std::string& goodbye,
                  const std::string& reason, const std::string& detail) {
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
  const auto held = std::count_if(nodes_.begin(), nodes_.end(), [](const auto& node) {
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
  nodes_.push_back(std::move(node));
}

void Host::LogRefusals(bool all) {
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

void Host::ReadCaller(Node& node) {
  char buffer[4096];
  const ssize_t n = read(node.sock, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    CallerGone(node);
    return;
  }
  const std::string typed = node.telnet.Receive({buffer, static_cast<std::size_t>(n)});
  if (node.telnet.failed()) {
    CallerGone(node);
    return;
  }
  if (node.phase == Phase::kLogin) {
    node.telnet.Send(node.login.Feed(typed));
    if (node.login.done()) StartDoor(node);
  } else if (node.phase == Phase::kDoor && node.door_fd >= 0) {
    node.to_door += typed;
    WriteDoor(node);
  }
  // While closing, what the caller types goes nowhere.
  if (node.sock >= 0) FlushCaller(node);
}

void Host::FlushCaller(Node& node) {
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

bool Host::ReadDoor(Node& node) {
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

void Host::WriteDoor(Node& node) {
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

void Host::CloseDoorLine(Node& node) {
  if (node.door_fd >= 0) close(node.door_fd);
  node.door_fd = -1;
  node.to_door.clear();
}

void Host::CallerGone(Node& node) {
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

// How the door is started for the node's caller.
DoorLaunch Host::LaunchFor(const Node& node) const {
  const CallerAnswers& caller = node.login.answers();
  NodeCall call{.node = node.number,
                .caller = caller,
                .minutes = options_.minutes,
                .security_level = options_.security_level,
                .drop = options_.drop};
  DoorLaunch launch{.door_path = options_.door_path,
                    .args = {"--charset", std::string(CallerCharsetName(caller.charset))},
                    .door_dir = board_.door_dir(),
                    .drive_q = board_.node_dir(node.number),
                    .com1 = "fd:3",
                    .prepare = {}};
  if (node.socket_to_door) {
    launch.args.insert(launch.args.begin(), {"-D", board_.node_dir(node.number) + "/DOOR32.SYS"});
    launch.com1.clear();  // the drop file's comm type and handle say it
  }
  // In the child: a lock on USERS.BBS held elsewhere must stall this
  // caller alone.
  launch.prepare = [board = board_, call, name = node.caller_name](int& output) mutable {
    std::string error = KeepUserRecord(board, name, call.user_record);
    return error.empty() ? PrepareNode(board, call, output) : error;
  };
  return launch;
}

void Host::StartDoor(Node& node) {
  const CallerAnswers& caller = node.login.answers();
  node.caller_name = CapitaliseName(FullName(caller));
  node.colours = caller.ansi;
  node.charset = caller.charset;
  node.socket_to_door = options_.drop == DropKind::kDoor32;
  // Keys typed after the last answer in the same burst: a filtered door
  // gets them; a DOOR32 door reads the socket itself, past them.
  node.to_door = node.socket_to_door ? std::string() : node.login.TakeLeftover();
  const DoorLaunch launch = LaunchFor(node);
  std::string error;
  int pair[2] = {-1, -1};
  if (!node.socket_to_door && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = std::string("socketpair: ") + std::strerror(errno);
  }
  if (error.empty()) {
    node.pid = SpawnDoor(launch, node.socket_to_door ? node.sock : pair[1], node.status_fd,
                         node.errors_fd, error);
    if (!node.socket_to_door) {
      close(pair[1]);
      if (node.pid < 0) {
        close(pair[0]);
      } else {
        fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
        node.door_fd = pair[0];
      }
    }
  }
  if (!error.empty()) {
    Log(node.LogPrefix() + node.caller_name + ": cannot start the door: " + error);
    SayGoodbye(node, "Sorry, the door cannot be started now. Goodbye.");
    return;
  }
  node.phase = Phase::kDoor;
  WriteDoor(node);
}

void Host::ReadStatus(Node& node) {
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

// What the door wrote on its standard error, into the log with the node:
// the cause behind its exit code. `drain`: all there is now, the door
// having ended (a pipe's worth at most: a process it left behind that
// writes on and on must not hold the loop); else one read, so that a
// chatty door stalls no other node.
void Host::ReadErrors(Node& node, bool drain) {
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

void Host::LogDoorErrors(const Node& node, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    Log(node.LogPrefix() + node.caller_name + ": door: " + line);
}

void Host::Reap() {
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (auto& node : nodes_) {
      if (node->pid == pid) DoorEnded(*node, code);
    }
  }
}

void Host::DoorEnded(Node& node, int code) {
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
    SayGoodbye(node, "Sorry, the door cannot be started now. Goodbye.");
    return;
  }
  // The exit code is for the sysop's log; the caller hears words.
  SayGoodbye(node, "Back at the host. Goodbye, " + node.caller_name + "!");
}

void Host::SayGoodbye(Node& node, const std::string& line) {
  node.phase = Phase::kClosing;
  node.deadline = SteadyClock::now() + (stopping_ ? 1s : kClosingLimit);
  // The line may hold the caller's name, CP437 as the door shows it.
  node.telnet.Send(std::string(node.colours ? kResetAttributes : "") + "\r\n" +
                   CallerForm(node.charset, line) + "\r\n");
  FlushCaller(node);
}

void Host::Finish(Node& node) {
  if (node.sock >= 0) close(node.sock);
  node.sock = -1;
  CloseDoorLine(node);
  if (node.status_fd >= 0) close(node.status_fd);
  node.status_fd = -1;
  if (node.errors_fd >= 0) close(node.errors_fd);
  node.errors_fd = -1;
  node.finished = true;
}

void Host::BeginStop() {
  if (stopping_) {
    // Asked twice: no more waiting.
    for (auto& node : nodes_) {
      if (node->pid > 0) kill(node->pid, SIGKILL);
    }
    killed_ = true;
    return;
  }
  Log("stopping: ending " +
      std::to_string(
          std::count_if(nodes_.begin(), nodes_.end(), [](const auto& n) { return n->pid > 0; })) +
      " door(s)");
  stopping_ = true;
  LogRefusals(true);
  stop_deadline_ = SteadyClock::now() + kStopLimit;
  close(listener_);
  listener_ = -1;
  for (auto& node : nodes_) {
    // SIGTERM is a lost carrier to the door: it ends with 1, line restored.
    if (node->pid > 0) {
      kill(node->pid, SIGTERM);
    } else if (node->phase != Phase::kClosing) {
      SayGoodbye(*node, "The host is shutting down. Goodbye.");
    }
  }
}

void Host::HandleSignals() {
  signalfd_siginfo info{};
  while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGCHLD) {
      Reap();
    } else {
      BeginStop();
    }
  }
}

void Host::CheckDeadlines() {
  const auto now = SteadyClock::now();
  for (auto& node : nodes_) {
    if (node->finished || node->phase == Phase::kDoor || now < node->deadline) continue;
    if (node->phase == Phase::kLogin) {
      Log(node->LogPrefix() + "no answer at the login, line freed");
      SayGoodbye(*node, "No answer; goodbye.");
    } else {
      Finish(*node);
    }
  }
  LogRefusals(false);
  if (stopping_ && !killed_ && now >= stop_deadline_) {
    for (auto& node : nodes_) {
      if (node->pid > 0) kill(node->pid, SIGKILL);
    }
    killed_ = true;
  }
}

int Host::PollTimeout() const {
  auto next = SteadyClock::time_point::max();
  for (const auto& node : nodes_) {
    if (node->phase != Phase::kDoor) next = std::min(next, node->deadline);
  }
  if (stopping_ && !killed_) next = std::min(next, stop_deadline_);
  if (accept_paused_) next = std::min(next, accept_resume_);
  for (const auto& [address, burst] : refusals_) {
    next = std::min({next, burst.last + kBurstQuiet, burst.since + kBurstReport});
  }
  if (next == SteadyClock::time_point::max()) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - SteadyClock::now());
  return static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60000));
}

// The node's descriptors to poll this round, with what each is.
void Host::WatchNode(Node& node, std::vector<pollfd>& fds, std::vector<Watched>& owners) {
  // A DOOR32 door has the socket: the host neither reads nor watches it.
  const bool door_has_socket = node.socket_to_door && node.phase == Phase::kDoor;
  if (node.sock >= 0 && !door_has_socket) {
    short events = node.telnet.wire_out().empty() ? 0 : POLLOUT;
    // Keys make echo and telnet replies: a caller who does not read
    // them is not read either, so what waits for them stays bounded.
    if (node.to_door.size() < kBufferLimit && node.telnet.wire_out().size() < kBufferLimit) {
      events |= POLLIN;
    }
    fds.push_back({node.sock, events, 0});
    owners.push_back({&node, Line::kCaller});
  }
  if (node.door_fd >= 0) {
    short events = node.to_door.empty() ? 0 : POLLOUT;
    if (node.telnet.wire_out().size() < kBufferLimit) events |= POLLIN;
    fds.push_back({node.door_fd, events, 0});
    owners.push_back({&node, Line::kDoor});
  }
  if (node.status_fd >= 0) {
    fds.push_back({node.status_fd, POLLIN, 0});
    owners.push_back({&node, Line::kStatus});
  }
  if (node.errors_fd >= 0) {
    fds.push_back({node.errors_fd, POLLIN, 0});
    owners.push_back({&node, Line::kErrors});
  }
}

void Host::Serve(const Watched& watched, const pollfd& polled) {
  Node& node = *watched.node;
  const short revents = polled.revents;
  if (revents == 0 || node.finished) return;
  // The descriptor may have been closed by an earlier event this round.
  const int fd = watched.line == Line::kDoor     ? node.door_fd
                 : watched.line == Line::kStatus ? node.status_fd
                 : watched.line == Line::kErrors ? node.errors_fd
                                                 : node.sock;
  if (polled.fd != fd) return;
  const bool readable = revents & (POLLIN | POLLHUP | POLLERR);
  if (watched.line == Line::kStatus) {
    ReadStatus(node);
  } else if (watched.line == Line::kErrors) {
    ReadErrors(node, false);
  } else if (watched.line == Line::kDoor) {
    if (revents & POLLOUT) WriteDoor(node);
    if (readable && node.door_fd >= 0) ReadDoor(node);
  } else {
    if (revents & POLLOUT) FlushCaller(node);
    if (readable && node.sock >= 0) ReadCaller(node);
  }
}

int Host::Run() {
  std::vector<pollfd> fds;
  std::vector<Watched> owners;
  while (!stopping_ || !nodes_.empty()) {
    fds.clear();
    owners.clear();
    fds.push_back({signals_, POLLIN, 0});
    if (accept_paused_ && SteadyClock::now() >= accept_resume_) accept_paused_ = false;
    const bool listening = listener_ >= 0 && !accept_paused_;
    if (listening) fds.push_back({listener_, POLLIN, 0});
    const std::size_t first_node = fds.size();
    for (auto& node : nodes_) WatchNode(*node, fds, owners);
    if (poll(fds.data(), fds.size(), PollTimeout()) < 0 && errno != EINTR) {
      Log(std::string("poll: ") + std::strerror(errno));
      return 1;
    }
    if (fds[0].revents & POLLIN) HandleSignals();
    if (listening && listener_ >= 0 && (fds[1].revents & POLLIN)) Accept();
    for (std::size_t i = first_node; i < fds.size(); ++i) Serve(owners[i - first_node], fds[i]);
    CheckDeadlines();
    if (std::erase_if(nodes_, [](const auto& node) { return node->finished && node->pid < 0; }) >
        0) {
      accept_paused_ = false;  // a node's descriptors are free again
    }
  }
  Log("stopped");
  return 0;
}

// The signals the host's loop handles, blocked and read from the
// descriptor this returns.
int OpenSignals() {
  sigset_t mask;
  sigemptyset(&mask);
  for (int signal_number : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&mask, signal_number);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  // A SIGCHLD ignored by whoever started us would reap the doors unseen:
  // no exit code, and their callers never hear back from the host.
  signal(SIGCHLD, SIG_DFL);
  IgnoreBrokenPipes();
  return signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
}

}  // namespace

int RunHost(const HostOptions& given) {
  HostOptions options = given;
  if (options.door_path.empty()) options.door_path = DefaultDoorPath();
  if (access(options.door_path.c_str(), X_OK) != 0) {
    Log("cannot run the door " + options.door_path + ": " + std::strerror(errno));
    return 2;
  }
  Board board;
  if (std::string error = OpenBoard(options.board_dir, board); !error.empty()) {
    Log(error);
    return 2;
  }
  std::string error;
  // Held open for the host's life; the doors do not inherit it.
  if (LockBoard(board, error) < 0) {
    Log(error);
    return 2;
  }
  const int listener = OpenListener(options, error);
  if (listener < 0) {
    Log(error);
    return 2;
  }
  const int signals = OpenSignals();
  if (signals < 0) {
    Log(std::string("signalfd: ") + std::strerror(errno));
    return 1;
  }
  Log("board " + board.dir + ", door " + options.door_path);
  Log("listening on " + BoundAddress(listener) +
      (options.utf8 ? " (callers choose their characters; UTF-8 the default)"
                    : " (callers choose their characters; CP437 the default)"));
  Host host(options, board, listener, signals);
  const int code = host.Run();
  close(signals);
  return code;
}

}  // namespace natal::host
