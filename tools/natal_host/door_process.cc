#include "tools/natal_host/door_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/descriptor.h"
#include "tools/natal_host/drop_files.h"

namespace natal::host {
namespace {

constexpr int kStatusFd = kDoorLineFd + 1;
constexpr int kErrorsFd = kStatusFd + 1;  // the door's standard error, until the exec
constexpr char kReadyMark = '.';          // the start report before the exec

void Report(const std::string& text) {
  // Nobody is left to hear of a report that cannot be written.
  [[maybe_unused]] const bool written = WriteAll(kStatusFd, text);
}

[[noreturn]] void ChildFail(const std::string& text) {
  Report(text);
  _exit(127);
}

[[noreturn]] void ChildFail(const char* what, int err) {
  ChildFail(std::string(what) + ": " + std::strerror(err));
}

void WakeOnly(int) {}

// The line on descriptor 3, the status pipe on 4, the door's standard
// error on 5 and nothing else of the host's: a child waiting on a lock must
// not hold other nodes' lines open, or their hang-ups would not reach their
// doors until it execs.
void KeepOnlyOwnDescriptors(int line, int status, int errors) {
  const int high_line = fcntl(line, F_DUPFD_CLOEXEC, 16);
  const int high_status = fcntl(status, F_DUPFD_CLOEXEC, 16);
  const int high_errors = fcntl(errors, F_DUPFD_CLOEXEC, 16);
  if (high_line < 0 || high_status < 0 || high_errors < 0 || dup2(high_line, kDoorLineFd) < 0 ||
      dup2(high_status, kStatusFd) < 0 || dup2(high_errors, kErrorsFd) < 0) {
    _exit(127);
  }
  fcntl(kStatusFd, F_SETFD, FD_CLOEXEC);
  close_range(kErrorsFd + 1, ~0U, 0);
}

// The door's errors to the host; its output to the node's log and its
// input from nowhere, or, for a caller on standard I/O, both the line.
void SetStandardDescriptors(int log, bool line_on_stdio) {
  dup2(kErrorsFd, 2);
  close(kErrorsFd);
  if (line_on_stdio) {
    close(log);
    dup2(kDoorLineFd, 0);
    dup2(kDoorLineFd, 1);
    close(kDoorLineFd);
    return;
  }
  dup2(log, 1);
  close(log);
  // No keyboard: the door serves the remote caller from the line alone.
  const int null = open("/dev/null", O_RDONLY);
  if (null < 0) ChildFail("/dev/null", errno);
  dup2(null, 0);
  if (null > 0) close(null);
}

// The node's open folder on kDriveQFd, left open for the door, and the
// name the door reaches it by; its path where that cannot be.
std::string DriveQ(int folder, const std::string& path) {
  if (folder < 0) return path;
  if (folder != kDriveQFd) {
    // Free: only 0 to 4 and the folder are open now (not 5, the errors
    // once, nor 6).
    if (dup2(folder, kDriveQFd) < 0) ChildFail("node folder", errno);
    close(folder);
  }
  fcntl(kDriveQFd, F_SETFD, 0);
  return access(kDriveQPath, X_OK) == 0 ? kDriveQPath : path;
}

[[noreturn]] void RunChild(const DoorLaunch& launch, int line, int status, int errors) {
  KeepOnlyOwnDescriptors(line, status, errors);
  // A lock held for ever by another program ends the wait (EINTR), not
  // the child: the caller is told, the host logs why.
  struct sigaction wake {};
  wake.sa_handler = WakeOnly;
  sigaction(SIGALRM, &wake, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  setsid();
  alarm(kPrepareLimitSeconds);
  PreparedNode prepared;
  if (std::string error; !launch.prepare(&prepared, &error)) ChildFail(error);
  alarm(0);
  signal(SIGALRM, SIG_DFL);
  // The door is a DOS program: its own waits block; a non-blocking line
  // is the host's business (it sets its own copy back after the door).
  fcntl(kDoorLineFd, F_SETFL, fcntl(kDoorLineFd, F_GETFL) & ~O_NONBLOCK);
  SetStandardDescriptors(prepared.output, launch.line_on_stdio);
  const std::string drive_q = DriveQ(prepared.folder, launch.drive_q);
  if (chdir(launch.door_dir.c_str()) != 0) ChildFail(launch.door_dir.c_str(), errno);
  if (launch.com1.empty()) {
    unsetenv("NATAL_COM1");
  } else {
    setenv("NATAL_COM1", launch.com1.c_str(), 1);
  }
  setenv("NATAL_DRIVE_Q", drive_q.c_str(), 1);
  std::vector<char*> argv = {const_cast<char*>("Natal-K")};
  for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Report(std::string(1, kReadyMark));
  execv(launch.door_path.c_str(), argv.data());
  ChildFail(launch.door_path.c_str(), errno);
}

}  // namespace

std::string StartFailure(const std::string& report) {
  if (report.empty()) return "its process ended before the door ran";
  return report.front() == kReadyMark ? report.substr(1) : report;
}

bool SpawnDoor(const DoorLaunch& launch, int line, DoorChild* child, std::string* err) {
  int pipe_fds[2];
  int error_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *err = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(error_fds, O_CLOEXEC) != 0) {
    *err = std::string("pipe: ") + std::strerror(errno);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) RunChild(launch, line, pipe_fds[1], error_fds[1]);
  close(pipe_fds[1]);
  close(error_fds[1]);
  if (pid < 0) {
    *err = std::string("fork: ") + std::strerror(errno);
    close(pipe_fds[0]);
    close(error_fds[0]);
    return false;
  }
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  fcntl(error_fds[0], F_SETFL, O_NONBLOCK);
  *child = {.pid = pid, .status = pipe_fds[0], .errors = error_fds[0]};
  return true;
}

}  // namespace natal::host
