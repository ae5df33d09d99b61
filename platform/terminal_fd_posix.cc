#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/descriptor.h"
#include "platform/terminal_fd.h"

namespace natal {
namespace {

// The emergency copy for the signal handler: plain data, read only by it.
struct EmergencyRestore {
  int fds[2] = {-1, -1};
  termios settings[2]{};
  int output_fd = -1;
  char leave[64] = {};
  std::size_t leave_length = 0;
};
EmergencyRestore g_emergency;
volatile sig_atomic_t g_emergency_armed = 0;

// Signals whose default action ends the process (a kill from outside, a
// fault of the program, a resource limit); each gets the emergency handler
// only while its disposition is still the default. SIGTRAP is left to
// debuggers.
constexpr std::array kFatalSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGABRT,   SIGSEGV,
                                      SIGBUS,  SIGFPE,  SIGILL,  SIGSYS,  SIGUSR1,   SIGUSR2,
                                      SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
std::array<bool, kFatalSignals.size()> g_installed{};

void RestoreFromSignal(int signal_number) {
  const int saved_errno = errno;
  if (g_emergency_armed) {
    if (g_emergency.output_fd >= 0 && g_emergency.leave_length > 0) {
      // Best effort: one write, the process is ending anyway.
      [[maybe_unused]] ssize_t n =
          write(g_emergency.output_fd, g_emergency.leave, g_emergency.leave_length);
    }
    for (int i = 1; i >= 0; --i) {
      if (g_emergency.fds[i] >= 0) tcsetattr(g_emergency.fds[i], TCSANOW, &g_emergency.settings[i]);
    }
  }
  // Die of the same signal, so the parent sees how the program ended. The
  // signal is blocked while this handler runs, so it ends the process as the
  // handler returns (a fault included).
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  errno = saved_errno;
}

void InstallEmergencyHandlers() {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction old_action {};
    if (sigaction(kFatalSignals[i], nullptr, &old_action) != 0) continue;
    if (old_action.sa_handler != SIG_DFL || (old_action.sa_flags & SA_SIGINFO)) continue;
    struct sigaction action {};
    action.sa_handler = RestoreFromSignal;
    sigemptyset(&action.sa_mask);
    g_installed[i] = sigaction(kFatalSignals[i], &action, nullptr) == 0;
  }
}

void RemoveEmergencyHandlers() {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (!g_installed[i]) continue;
    g_installed[i] = false;
    struct sigaction current {};
    // Someone who took the signal over since keeps it.
    if (sigaction(kFatalSignals[i], nullptr, &current) != 0) continue;
    if (current.sa_handler != RestoreFromSignal) continue;
    signal(kFatalSignals[i], SIG_DFL);
  }
}

}  // namespace

RawMode::RawMode(int input_fd, int output_fd, std::string on_signal_exit) {
  // Both settings are read before either is changed: two descriptors may be
  // one terminal under two names (/dev/tty and /dev/pts/N).
  int next = 0;
  for (int fd : {output_fd, input_fd}) {
    if (fd < 0 || !isatty(fd)) continue;
    if (next == 1 && SameFile(fd, saved_[0].fd)) continue;
    termios t{};
    if (tcgetattr(fd, &t) == 0) saved_[next++] = Saved{fd, t};
  }
  for (const Saved& saved : saved_) {
    if (saved.fd < 0) continue;
    termios raw = saved.settings;
    MakeRaw(raw);
    // The console's own terminal also gets eight data bits, no parity.
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    tcsetattr(saved.fd, TCSANOW, &raw);
  }
  g_emergency_armed = 0;
  for (int i = 0; i < 2; ++i) {
    g_emergency.fds[i] = saved_[i].fd;
    g_emergency.settings[i] = saved_[i].settings;
  }
  g_emergency.output_fd = output_fd;
  g_emergency.leave_length = std::min(on_signal_exit.size(), sizeof g_emergency.leave);
  std::memcpy(g_emergency.leave, on_signal_exit.data(), g_emergency.leave_length);
  g_emergency_armed = 1;
  InstallEmergencyHandlers();
}

RawMode::~RawMode() {
  g_emergency_armed = 0;
  RemoveEmergencyHandlers();
  for (int i = 1; i >= 0; --i) {
    if (saved_[i].fd >= 0) tcsetattr(saved_[i].fd, TCSADRAIN, &saved_[i].settings);
  }
}

long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace natal
