#include "tools/natal_host/door_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace natal::host {
namespace {

constexpr int kDoorLineFd = 3;

[[noreturn]] void ChildFail(const char* what) {
  std::fprintf(stderr, "natal-host: cannot run the door: %s: %s\n", what, std::strerror(errno));
  _exit(127);
}

[[noreturn]] void RunChild(const DoorLaunch& launch, int line) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  setsid();
  const int log = open(launch.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (log >= 0) {
    dup2(log, 1);
    dup2(log, 2);
    if (log > 2) close(log);
  }
  // No keyboard: the door serves the remote caller from the line alone.
  const int null = open("/dev/null", O_RDONLY);
  if (null < 0) ChildFail("/dev/null");
  dup2(null, 0);
  if (null > 0) close(null);
  if (line == kDoorLineFd) {
    fcntl(line, F_SETFD, 0);
  } else if (dup2(line, kDoorLineFd) < 0) {
    ChildFail("line descriptor");
  }
  // The door is a DOS program: its own waits block, a non-blocking line
  // would only be the host's business.
  fcntl(kDoorLineFd, F_SETFL, fcntl(kDoorLineFd, F_GETFL) & ~O_NONBLOCK);
  if (chdir(launch.door_dir.c_str()) != 0) ChildFail(launch.door_dir.c_str());
  setenv("NATAL_COM1", "fd:3", 1);
  setenv("NATAL_DRIVE_Q", launch.drive_q.c_str(), 1);
  const char* argv[] = {"Natal-K", nullptr};
  execv(launch.door_path.c_str(), const_cast<char* const*>(argv));
  ChildFail(launch.door_path.c_str());
}

}  // namespace

pid_t SpawnDoor(const DoorLaunch& launch, int line, std::string& error) {
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  if (pid == 0) RunChild(launch, line);
  return pid;
}

}  // namespace natal::host
