// Waiting for a lock that another process holds (a backup tool, a stuck
// editor, another node). The kernel's blocking lock wait wakes for nothing
// the program cares about: a hang-up, SIGTERM, the caller's minutes. So a
// lock is tried without waiting and, while it is held, the wait goes in
// short steps: the watch's `wait` sleeps one step (waking early for what
// should end the program) and its `check` runs, which ends the program by
// throwing when that is due. Each file that waits is handed its watch, as
// a database connection its busy handler: the door hands its files one
// that waits on the hang-up signal and the caller's line and runs its
// watchdog; without one a step is the one wait (wait.h) with nothing else
// to watch.
#pragma once

#include <functional>

namespace natal {

inline constexpr int kLockWaitStepMs = 100;

struct LockWaitWatch {
  std::function<void(int step_ms)> wait;
  std::function<void()> check;
};

enum class LockAttempt { kGranted, kHeldElsewhere, kFailed };

// Calls `try_lock` until it is granted (true) or fails (false, errno set by
// `try_lock`), with a step of `watch` between attempts. Whatever the watch
// throws passes through.
bool WaitForLock(const std::function<LockAttempt()>& try_lock, const LockWaitWatch& watch);

// An exclusive open-file-description lock on the whole file of `fd`, however
// far it grows, waited for as above. It belongs to this open, not to the
// process, so closing another descriptor of the same file does not drop it.
// False with errno set when it cannot be had.
bool LockWholeFile(int fd, const LockWaitWatch& watch);
void UnlockWholeFile(int fd);

}  // namespace natal
