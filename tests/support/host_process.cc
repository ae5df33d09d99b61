/*
 * Starts natal-host with its standard error on a pipe, finds the port in the "listening on" line,
 * and gathers the log into whole lines. There is no reader thread: the log grows only while
 * WaitForLog or Stop runs, and both go through ReadLog. Stop reaps the process and clears its pid,
 * and the destructor falls back to SIGKILL when Stop runs out of time.
 */
#include "tests/support/host_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/qbbs_records.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Never negative, because poll takes a negative timeout as a wait without end.
int Remaining(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

void WriteHostBoard(const std::string& dir) {
  Write(fs::path(dir) / "door/Natal-K.Cfg", "Q:\\\r\nA1\r\nTest BBS\r\n\r\n");
  Write(fs::path(dir) / "qbbs/USERS.BBS", UserRecord("Sysop Demo"));
  Write(fs::path(dir) / "qbbs/SYSTEM.LOG", "");
}

std::string BuiltProgram(const std::string& name) {
  if (const char* dir = std::getenv("NATAL_BUILD_DIR")) return std::string(dir) + "/" + name;
  // Two levels up from the running test: /b/tests/t gives /b, so the program is /b/name.
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
}

HostProcess::HostProcess(const std::string& board_dir, const std::vector<std::string>& extra_args,
                         const std::vector<std::string>& env) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> args = {
      BuiltProgram("natal-host"), "--listen", "127.0.0.1:0", "--board", board_dir, "--door",
      BuiltProgram("Natal-K")};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // putenv keeps the pointer it is given, so the child needs writable strings that live until
  // execv.
  std::vector<std::string> settings = env;
  pid_ = fork();
  if (pid_ == 0) {
    for (std::string& setting : settings) putenv(setting.data());
    // The copy at descriptor 2 loses O_CLOEXEC, so it outlives execv while both original pipe ends
    // close there.
    dup2(pipe_fds[1], 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With this end left open here, the log would never reach its end.
  close(pipe_fds[1]);
  log_fd_ = pipe_fds[0];
  if (pid_ < 0 || !WaitForLog("listening on", std::chrono::seconds(10))) return;
  for (const std::string& line : lines_) {
    // "listening on 127.0.0.1:PORT (...)" or "listening on [::1]:PORT (...)"
    const auto at = line.find("listening on ");
    if (at == std::string::npos) continue;
    const auto end = line.find(' ', at + 13);
    // Searching back from the space finds the port's colon, not one inside [::1].
    const auto colon = line.rfind(':', end);
    if (colon != std::string::npos && colon > at) port_ = std::atoi(line.c_str() + colon + 1);
  }
}

HostProcess::~HostProcess() {
  if (pid_ > 0 && Stop() < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (log_fd_ >= 0) close(log_fd_);
}

bool HostProcess::ReadLog(int timeout_ms) {
  pollfd p{log_fd_, POLLIN, 0};
  // A timeout is not the end of the log: it returns true while the pipe is open.
  if (log_fd_ < 0 || poll(&p, 1, timeout_ms) <= 0) return log_fd_ >= 0;
  char buffer[4096];
  const ssize_t n = read(log_fd_, buffer, sizeof buffer);
  if (n <= 0) {
    close(log_fd_);
    log_fd_ = -1;
    return false;
  }
  partial_.append(buffer, static_cast<std::size_t>(n));
  // Text after the last line end stays in partial_ until a later read completes it.
  for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
    lines_.push_back(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
  return true;
}

bool HostProcess::WaitForLog(const std::string& text, std::chrono::milliseconds limit, int count) {
  const auto end = Clock::now() + limit;
  // Counting starts at the first line of the log, so lines read before this call count too.
  std::size_t checked = 0;
  int found = 0;
  for (;;) {
    for (; checked < lines_.size(); ++checked) {
      if (lines_[checked].find(text) != std::string::npos && ++found >= count) return true;
    }
    if (Clock::now() >= end || !ReadLog(Remaining(end))) return false;
  }
}

int HostProcess::Stop(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  const auto end = Clock::now() + limit;
  // Reading on during the shutdown keeps the host from blocking on a full pipe.
  while (ReadLog(Remaining(end)) && Clock::now() < end) {
  }
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Once reaped, the pid may be given to another process, so a later Stop or the destructor
      // must not signal it.
      pid_ = -1;
      return status;
    }
    if (Clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<pid_t> HostProcess::Children() const {
  std::vector<pid_t> children;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace natal::testing
