#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/descriptor_table.h"

namespace natal {
namespace {

// One record of the table: plain data, so the signal handler may read it.
struct Slot {
  volatile sig_atomic_t live = 0;
  unsigned long order = 0;  // newest has the highest
  int fd = -1;
  bool has_line_settings = false;
  termios line_settings{};
  bool has_status_flags = false;
  int status_flags = 0;
  char leave[64] = {};
  std::size_t leave_length = 0;
};

// A door holds at most four (two for the sysop's terminal, two for the
// caller's line); the rest is room to spare.
constexpr int kSlotCount = 16;
std::array<Slot, kSlotCount> g_slots;
unsigned long g_next_order = 1;

// Signals whose default action ends the process (a kill from outside, a
// fault of the program, a resource limit). SIGTRAP is left to debuggers.
constexpr std::array kFatalSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGABRT,   SIGSEGV,
                                      SIGBUS,  SIGFPE,  SIGILL,  SIGSYS,  SIGUSR1,   SIGUSR2,
                                      SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

void PutBack(const Slot& slot) {
  if (slot.has_line_settings) tcsetattr(slot.fd, TCSANOW, &slot.line_settings);
  if (slot.has_status_flags) fcntl(slot.fd, F_SETFL, slot.status_flags);
}

void RestoreAllFromSignal(int signal_number) {
  const int saved_errno = errno;
  // Newest first, as the destructors would.
  unsigned long below = ~0UL;
  for (;;) {
    const Slot* newest = nullptr;
    for (const Slot& slot : g_slots) {
      if (slot.live && slot.order < below && (newest == nullptr || slot.order > newest->order)) {
        newest = &slot;
      }
    }
    if (newest == nullptr) break;
    if (newest->leave_length > 0) {
      // Best effort: one write, the process is ending anyway.
      [[maybe_unused]] const ssize_t n = write(newest->fd, newest->leave, newest->leave_length);
    }
    PutBack(*newest);
    below = newest->order;
  }
  // Die of the same signal, so the parent sees how the program ended. Every
  // signal is blocked while this handler runs, so this one ends the process
  // as the handler returns (a fault included).
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  errno = saved_errno;
}

// Once per process, at the first record, and kept to its end: with no
// record left the handler only dies of the signal, as the default action
// would, and a run that records and puts back several times (the caller's
// line opened after the terminal) asks the kernel only once.
void InstallFatalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal_number : kFatalSignals) {
    struct sigaction old_action {};
    if (sigaction(signal_number, nullptr, &old_action) != 0) continue;
    if (old_action.sa_handler != SIG_DFL || (old_action.sa_flags & SA_SIGINFO)) continue;
    struct sigaction action {};
    action.sa_handler = RestoreAllFromSignal;
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

SavedDescriptor::SavedDescriptor(int fd, const SaveWhat& what) : fd_(fd) {
  if (what.line_settings && isatty(fd) == 1) {
    has_line_settings_ = tcgetattr(fd, &line_settings_) == 0;
  }
  if (what.status_flags) {
    status_flags_ = fcntl(fd, F_GETFL);
    has_status_flags_ = status_flags_ >= 0;
  }
  if (!has_line_settings_ && !has_status_flags_) return;
  const auto free_slot =
      std::find_if(g_slots.begin(), g_slots.end(), [](const Slot& slot) { return !slot.live; });
  if (free_slot == g_slots.end()) return;  // the normal end still puts it back
  Slot& slot = *free_slot;
  slot.order = g_next_order++;
  slot.fd = fd;
  slot.has_line_settings = has_line_settings_;
  slot.line_settings = line_settings_;
  slot.has_status_flags = has_status_flags_;
  slot.status_flags = status_flags_;
  slot.leave_length = std::min(what.leave_on_signal.size(), sizeof slot.leave);
  if (slot.leave_length > 0)
    std::memcpy(slot.leave, what.leave_on_signal.data(), slot.leave_length);
  // The record is whole before the handler may look at it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.live = 1;
  slot_ = static_cast<int>(free_slot - g_slots.begin());
  InstallFatalHandlers();
}

SavedDescriptor::~SavedDescriptor() {
  // Put back before the record goes: a signal in between finds it still
  // there and only puts it back once more.
  Slot mine;
  mine.fd = fd_;
  mine.has_line_settings = has_line_settings_;
  mine.line_settings = line_settings_;
  mine.has_status_flags = has_status_flags_;
  mine.status_flags = status_flags_;
  PutBack(mine);
  if (slot_ < 0) return;
  g_slots[static_cast<std::size_t>(slot_)].live = 0;
}

}  // namespace natal
