#include "tools/natal_host/host.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/descriptor.h"
#include "tools/natal_host/admission.h"
#include "tools/natal_host/board.h"
#include "tools/natal_host/door_life.h"
#include "tools/natal_host/log.h"
#include "tools/natal_host/node.h"
#include "tools/natal_host/node_io.h"

namespace natal::host {
namespace {

using namespace std::chrono_literals;

constexpr auto kClosingLimit = 10s;  // for the last words to leave
constexpr auto kStopLimit = 5s;      // doors get SIGKILL after this

std::string DefaultDoorPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "Natal-K";
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "Natal-K";
}

// The loop: one poll over the signals, the listener and every node's
// descriptors, each ready one handed to its room.
class Host {
 public:
  Host(const HostOptions& options, const Board& board, int listener, int signals)
      : setting_{.options = options, .board = board},
        admission_(options, board, listener),
        signals_(signals) {}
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
  void Reap();
  void HandleSignals();
  void BeginStop();
  void KillDoors();
  void CheckDeadlines();
  int PollTimeout() const;
  // How long a goodbye may take to leave.
  SteadyClock::duration GoodbyeHold() const { return stopping_ ? 1s : kClosingLimit; }

  DoorSetting setting_;
  Admission admission_;
  int signals_;
  Nodes nodes_;
  bool stopping_ = false;
  SteadyClock::time_point stop_deadline_;
  bool killed_ = false;
};

void Host::Reap() {
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (auto& node : nodes_) {
      if (node->pid == pid) DoorEnded(*node, code, GoodbyeHold());
    }
  }
}

void Host::KillDoors() {
  for (auto& node : nodes_) {
    if (node->pid > 0) kill(node->pid, SIGKILL);
  }
  killed_ = true;
}

void Host::BeginStop() {
  if (stopping_) {
    KillDoors();  // asked twice: no more waiting
    return;
  }
  Log("stopping: ending " +
      std::to_string(
          std::count_if(nodes_.begin(), nodes_.end(), [](const auto& n) { return n->pid > 0; })) +
      " door(s)");
  stopping_ = true;
  admission_.Stop();
  stop_deadline_ = SteadyClock::now() + kStopLimit;
  for (auto& node : nodes_) {
    // SIGTERM is a lost carrier to the door: it ends with 1, line restored.
    if (node->pid > 0) {
      kill(node->pid, SIGTERM);
    } else if (node->phase != Phase::kClosing) {
      SayGoodbye(*node, "The host is shutting down. Goodbye.", GoodbyeHold());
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
      SayGoodbye(*node, "No answer; goodbye.", GoodbyeHold());
    } else {
      Finish(*node);
    }
  }
  admission_.LogRefusals(false);
  if (stopping_ && !killed_ && now >= stop_deadline_) KillDoors();
}

int Host::PollTimeout() const {
  auto next = admission_.NextDue();
  for (const auto& node : nodes_) {
    if (node->phase != Phase::kDoor) next = std::min(next, node->deadline);
  }
  if (stopping_ && !killed_) next = std::min(next, stop_deadline_);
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
    if (readable && node.sock >= 0 && ReadCaller(node)) {
      StartDoor(node, setting_, GoodbyeHold());
    }
  }
}

int Host::Run() {
  std::vector<pollfd> fds;
  std::vector<Watched> owners;
  while (!stopping_ || !nodes_.empty()) {
    fds.clear();
    owners.clear();
    fds.push_back({signals_, POLLIN, 0});
    const int listener = admission_.Listening(SteadyClock::now());
    if (listener >= 0) fds.push_back({listener, POLLIN, 0});
    const std::size_t first_node = fds.size();
    for (auto& node : nodes_) WatchNode(*node, fds, owners);
    if (poll(fds.data(), fds.size(), PollTimeout()) < 0 && errno != EINTR) {
      Log(std::string("poll: ") + std::strerror(errno));
      return 1;
    }
    if (fds[0].revents & POLLIN) HandleSignals();
    if (listener >= 0 && (fds[1].revents & POLLIN)) admission_.Accept(nodes_);
    for (std::size_t i = first_node; i < fds.size(); ++i) Serve(owners[i - first_node], fds[i]);
    CheckDeadlines();
    if (std::erase_if(nodes_, [](const auto& node) { return node->finished && node->pid < 0; }) >
        0) {
      admission_.NodeFreed();  // a node's descriptors are free again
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

// Everything the host needs before its first call: the door, the board and
// its lock, the listener. False with `err` set.
bool OpenAll(HostOptions& options, Board* board, int* listener, std::string* err) {
  if (options.door_path.empty()) options.door_path = DefaultDoorPath();
  if (access(options.door_path.c_str(), X_OK) != 0) {
    *err = "cannot run the door " + options.door_path + ": " + std::strerror(errno);
    return false;
  }
  int lock = -1;
  // The lock is held open for the host's life; the doors do not inherit it.
  return OpenBoard(options.board_dir, board, err) && LockBoard(*board, &lock, err) &&
         OpenListener(options, listener, err);
}

}  // namespace

int RunHost(const HostOptions& given) {
  HostOptions options = given;
  Board board;
  int listener = -1;
  if (std::string error; !OpenAll(options, &board, &listener, &error)) {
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
